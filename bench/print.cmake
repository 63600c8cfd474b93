# pictavon-bench-page UPPER LOWER: two photos to a finished PDF page, as the
# pictavon-page tool and the print command do it.
add_executable(pictavon-bench-page ${CMAKE_CURRENT_SOURCE_DIR}/print/bench_page.cpp)
target_link_libraries(pictavon-bench-page PRIVATE pictavon_ui)
if(TARGET pictavon-page)
    add_dependencies(pictavon-bench-page pictavon-page)
    target_compile_definitions(pictavon-bench-page PRIVATE PICTAVON_PAGE_TOOL="$<TARGET_FILE:pictavon-page>")
endif()
