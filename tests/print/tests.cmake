pictavon_add_test(test_printpage SOURCES print/test_printpage.cpp)
pictavon_add_test(test_printraster SOURCES print/test_printraster.cpp)
pictavon_add_test(test_claimnumber SOURCES print/test_claimnumber.cpp)
pictavon_add_test(test_frmschadensnr SOURCES print/test_frmschadensnr.cpp UI)
pictavon_add_test(test_printpdf SOURCES print/test_printpdf.cpp print/PageImage.h UI)
pictavon_add_test(test_seitenansicht SOURCES print/test_seitenansicht.cpp print/PageImage.h UI)
pictavon_add_test(test_printersetup SOURCES print/test_printersetup.cpp UI)
if(TARGET pictavon-page)
    add_dependencies(test_printpdf pictavon-page)
    target_compile_definitions(test_printpdf PRIVATE PICTAVON_PAGE_TOOL="$<TARGET_FILE:pictavon-page>")
endif()
# Prints through the real spooler; reported as skipped (with its reason) where
# no spooler with the cups-pdf queue runs.
pictavon_add_test(test_printspooler SOURCES print/test_printspooler.cpp print/PageImage.h UI)
