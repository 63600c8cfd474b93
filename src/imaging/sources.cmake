set(IMAGING_CORE_SOURCES
    PixelBuffers.h
    PixelBuffers.cpp
    asm_Contrast.cpp
    asm_ChangeHSL.cpp
)
set(IMAGING_UI_SOURCES
)
