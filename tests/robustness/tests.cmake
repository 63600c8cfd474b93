pictavon_add_test(test_hostilefolder SOURCES robustness/test_hostilefolder.cpp robustness/HostileFiles.h UI TIMEOUT 300)
pictavon_add_test(test_printfailures SOURCES robustness/test_printfailures.cpp UI TIMEOUT 300)
pictavon_add_test(test_badsettings SOURCES robustness/test_badsettings.cpp UI TIMEOUT 300)
pictavon_add_test(test_fuzzfindings SOURCES robustness/test_fuzzfindings.cpp TIMEOUT 300)
