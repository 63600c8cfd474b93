set(CASE_CORE_SOURCES
    CasePictures.cpp CasePictures.h
    CaseKeeper.cpp CaseKeeper.h
    CasePages.cpp CasePages.h
)
set(CASE_UI_SOURCES
    CaseCommands.cpp CaseCommands.h
    CasePrint.cpp CasePrint.h
    CaseOverview.cpp CaseOverview.h
)
