# Tests of the case: its file, its print, its list.
pictavon_add_test(test_casefile SOURCES case/test_casefile.cpp)
