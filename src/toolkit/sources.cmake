set(TOOLKIT_CORE_SOURCES
    Picture.cpp Picture.h
    PictureLoader.cpp PictureLoader.h
    PendingPixels.cpp PendingPixels.h
    ScaledDecode.cpp ScaledDecode.h
    HeifPicture.cpp HeifPicture.h
    HeifCodedSize.cpp HeifCodedSize.h
    FileNames.cpp FileNames.h
    FolderWatcher.cpp FolderWatcher.h
    metafile/ByteReader.h
    metafile/Dib.cpp metafile/Dib.h
    metafile/EmfPlayer.cpp metafile/EmfPlayer.h
    metafile/EmfPlus.cpp
    metafile/GdiPlayer.cpp metafile/GdiPlayer.h
    metafile/Metafile.cpp metafile/Metafile.h
    metafile/WmfPlayer.cpp metafile/WmfPlayer.h
    DataFolder.cpp DataFolder.h
    Twips.cpp Twips.h
    FitRect.cpp FitRect.h
    Rounding.h
    FileHash.cpp FileHash.h
    CaptureDate.cpp CaptureDate.h
    KeyText.cpp KeyText.h
    SettingsStore.cpp SettingsStore.h
)
set(TOOLKIT_UI_SOURCES
    ImageControl.cpp ImageControl.h
    CenterForm.cpp CenterForm.h
    DescriptionBox.cpp DescriptionBox.h
    MsgBox.cpp MsgBox.h
    ProgramPointer.cpp ProgramPointer.h
    PictureBox.cpp PictureBox.h
)
