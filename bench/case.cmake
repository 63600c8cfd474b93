# pictavon-bench-case FOLDER [PHOTOS [PDF]]: a case of camera photos to one PDF
# file as "Fall drucken …" prints it: time, peak memory, bytes a page.
add_executable(pictavon-bench-case ${CMAKE_CURRENT_SOURCE_DIR}/case/bench_case.cpp)
target_link_libraries(pictavon-bench-case PRIVATE pictavon_ui)

# pictavon-bench-caselist [PAGES]: adding a page with the case list open, and
# what keeping the case costs the interface thread, as the case grows.
add_executable(pictavon-bench-caselist ${CMAKE_CURRENT_SOURCE_DIR}/case/bench_caselist.cpp)
target_link_libraries(pictavon-bench-caselist PRIVATE pictavon_ui)
