# Command-line tools built from the program's own code.

# pictavon-page: one page to a PDF file through the same page code as printing.
add_executable(pictavon-page src/case/pictavon-page.cpp)
target_link_libraries(pictavon-page PRIVATE pictavon_ui)
install(TARGETS pictavon-page RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
