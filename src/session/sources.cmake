set(SESSION_CORE_SOURCES
    SlotFileWriter.cpp SlotFileWriter.h
    PreviewSlots.cpp PreviewSlots.h
)
set(SESSION_UI_SOURCES
)
