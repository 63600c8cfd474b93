set(PRINT_CORE_SOURCES
    ClaimNumberSettings.h
)
set(PRINT_UI_SOURCES
)
