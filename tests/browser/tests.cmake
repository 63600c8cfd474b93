pictavon_add_test(test_thumbnailgeometry SOURCES browser/test_thumbnailgeometry.cpp)
pictavon_add_test(test_filelist SOURCES browser/test_filelist.cpp)
pictavon_add_test(test_cursorfile SOURCES browser/test_cursorfile.cpp)
pictavon_add_test(test_thumbnailreader SOURCES browser/test_thumbnailreader.cpp)
pictavon_add_test(test_picturebrowser SOURCES browser/test_picturebrowser.cpp UI)
pictavon_add_test(test_photometadata SOURCES browser/test_photometadata.cpp)
pictavon_add_test(test_heicfolder SOURCES browser/test_heicfolder.cpp UI)
pictavon_add_test(test_gridinput SOURCES browser/test_gridinput.cpp UI)
pictavon_add_test(test_thumbnailhidpi SOURCES browser/test_thumbnailhidpi.cpp UI)
# The main window's layout at 150 % and 200 % as well.
foreach(scale 1.5 2)
    add_test(NAME test_picturebrowser_layout_${scale} COMMAND test_picturebrowser layoutAtWindowSizes)
    set_tests_properties(test_picturebrowser_layout_${scale} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;QT_SCALE_FACTOR=${scale}"
        TIMEOUT 120)
endforeach()
