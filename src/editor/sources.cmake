set(EDITOR_CORE_SOURCES
    DrawCanvas.h
    clsDraw_Object.cpp clsDraw_Object.h
    EditorRules.cpp EditorRules.h
)
set(EDITOR_UI_SOURCES
    AdjustmentSlider.cpp AdjustmentSlider.h
    PictureBoxAdapters.cpp PictureBoxAdapters.h
    frmBearbeitung.cpp frmBearbeitung.h
)
