pictavon_add_test(test_mainlayout SOURCES app/test_mainlayout.cpp)
pictavon_add_test(test_settingsstore SOURCES app/test_settingsstore.cpp)
pictavon_add_test(test_frmthumb SOURCES app/test_frmthumb.cpp UI)
