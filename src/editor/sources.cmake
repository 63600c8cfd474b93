set(EDITOR_CORE_SOURCES
    DrawCanvas.h
    clsDraw_Object.cpp clsDraw_Object.h
    EditorRules.cpp EditorRules.h
    EditorController.cpp EditorController.h
    EditorTexts.cpp EditorTexts.h
)
set(EDITOR_UI_SOURCES
    AdjustmentSlider.cpp AdjustmentSlider.h
    PictureBoxAdapters.cpp PictureBoxAdapters.h
    CanvasMarks.cpp CanvasMarksKeys.cpp CanvasMarks.h
    EditorActions.cpp EditorActions.h
    FocusFrame.cpp FocusFrame.h
    frmBearbeitung.cpp frmBearbeitung.h
)
