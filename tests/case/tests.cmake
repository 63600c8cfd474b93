# Tests of the case: its file, its print, its list.
pictavon_add_test(test_casefile SOURCES case/test_casefile.cpp)
pictavon_add_test(test_caseprint SOURCES case/test_caseprint.cpp UI)
if(TARGET pictavon-page)
    add_dependencies(test_caseprint pictavon-page)
    target_compile_definitions(test_caseprint PRIVATE PICTAVON_PAGE_TOOL="$<TARGET_FILE:pictavon-page>")
endif()
pictavon_add_test(test_casekeeping SOURCES case/test_casekeeping.cpp UI)
pictavon_add_test(test_endedbysignal SOURCES case/test_endedbysignal.cpp UI TIMEOUT 300)
