set(CASE_CORE_SOURCES
    CasePages.cpp CasePages.h
)
set(CASE_UI_SOURCES
    CasePrint.cpp CasePrint.h
)
