set(SESSION_CORE_SOURCES
    CaseDocument.h
    SlotFileWriter.cpp SlotFileWriter.h
    PreviewSlots.cpp PreviewSlots.h
    CaseFile.cpp CaseFile.h
    Session.cpp Session.h
)
set(SESSION_UI_SOURCES
)
