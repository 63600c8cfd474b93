set(BROWSER_CORE_SOURCES
    FileList.cpp FileList.h
)
set(BROWSER_UI_SOURCES
)
