# Tests of the background-work owner.
pictavon_add_test(test_work SOURCES work/test_work.cpp)
