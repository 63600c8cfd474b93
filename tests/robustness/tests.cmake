pictavon_add_test(test_hostilefolder SOURCES robustness/test_hostilefolder.cpp robustness/HostileFiles.h UI TIMEOUT 300)
pictavon_add_test(test_printfailures SOURCES robustness/test_printfailures.cpp UI TIMEOUT 300)
# The same tests in a process whose CUPS library finds no scheduler: no printer at all.
add_test(NAME test_noprinter COMMAND test_printfailures noPrinter)
set_tests_properties(test_noprinter PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;CUPS_SERVER=/nonexistent/pictavon-no-cups.sock;PICTAVON_TEST_NO_SPOOLER=1"
    TIMEOUT 120)
pictavon_add_test(test_badsettings SOURCES robustness/test_badsettings.cpp UI TIMEOUT 300)
pictavon_add_test(test_fuzzfindings SOURCES robustness/test_fuzzfindings.cpp TIMEOUT 300)
