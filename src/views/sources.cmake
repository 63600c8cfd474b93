set(VIEWS_CORE_SOURCES
    MakerDetails.cpp MakerDetails.h
    modAPI.cpp modAPI.h
)
set(VIEWS_UI_SOURCES
    ModFunktionen.cpp ModFunktionen.h
    frmVollbild.cpp frmVollbild.h
    frmAbout.cpp frmAbout.h
)
