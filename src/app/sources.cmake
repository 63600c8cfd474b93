set(APP_CORE_SOURCES
    MainLayout.cpp MainLayout.h
    RunFolder.cpp RunFolder.h
)
set(APP_UI_SOURCES
    frmThumb.cpp frmThumb.h
    PrintController.cpp PrintController.h
    MainBars.cpp MainBars.h
    KeyboardAndNames.cpp KeyboardAndNames.h
    StatusPanelAccessible.cpp StatusPanelAccessible.h
    MemoryTrim.cpp MemoryTrim.h
    TerminationSignals.cpp TerminationSignals.h
    ProgramRun.cpp ProgramRun.h
)
