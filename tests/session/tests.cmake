# Tests of the session and the case.
pictavon_add_test(test_previewslots SOURCES session/test_previewslots.cpp)
pictavon_add_test(test_session SOURCES session/test_session.cpp)
pictavon_add_test(test_slotfilewriter SOURCES session/test_slotfilewriter.cpp)
