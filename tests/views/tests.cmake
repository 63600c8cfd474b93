pictavon_add_test(test_makerdetails SOURCES views/test_makerdetails.cpp)
pictavon_add_test(test_frmvollbild SOURCES views/test_frmvollbild.cpp UI)
pictavon_add_test(test_frmabout SOURCES views/test_frmabout.cpp UI)
