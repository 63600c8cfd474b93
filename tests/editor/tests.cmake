pictavon_add_test(test_drawobject SOURCES editor/test_drawobject.cpp)
pictavon_add_test(test_picturebox SOURCES editor/test_picturebox.cpp UI)
pictavon_add_test(test_frmbearbeitung SOURCES editor/test_frmbearbeitung.cpp UI)
# The editor with two device pixels per pixel (sets QT_SCALE_FACTOR itself).
pictavon_add_test(test_editorhidpi SOURCES editor/test_editorhidpi.cpp UI)
# Prints to a PDF and reads it back with pdftoppm (skipped without it).
pictavon_add_test(test_markonpaper SOURCES editor/test_markonpaper.cpp UI)
# The tool bar's marks in the views, the slot and a PDF (pdftoppm, pdfimages).
pictavon_add_test(test_marks SOURCES editor/test_marks.cpp UI)
