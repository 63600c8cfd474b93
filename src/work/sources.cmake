set(WORK_CORE_SOURCES
    Work.cpp
)
set(WORK_UI_SOURCES
)
