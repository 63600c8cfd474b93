set(BROWSER_CORE_SOURCES
    FileList.cpp FileList.h
    PictureList.h
    ThumbnailGeometry.cpp ThumbnailGeometry.h
    ExifThumbnail.cpp ExifThumbnail.h
    PhotoMetadata.cpp PhotoMetadata.h
    FolderReader.cpp FolderReader.h
    CursorFile.cpp CursorFile.h
)
set(BROWSER_UI_SOURCES
    ThumbnailGrid.cpp ThumbnailGrid.h
    ThumbnailGridAccessible.cpp ThumbnailGridAccessible.h
    frmStatus.cpp frmStatus.h
    PictureBrowser.cpp PictureBrowser.h
    HeicNotice.cpp HeicNotice.h
)
