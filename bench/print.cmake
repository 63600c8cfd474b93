# pictavon-bench-page UPPER LOWER: two photos to a finished PDF page, as the
# pictavon-page tool and the print command do it.
add_executable(pictavon-bench-page ${CMAKE_CURRENT_SOURCE_DIR}/print/bench_page.cpp)
target_link_libraries(pictavon-bench-page PRIVATE pictavon_ui)
if(TARGET pictavon-page)
    add_dependencies(pictavon-bench-page pictavon-page)
    target_compile_definitions(pictavon-bench-page PRIVATE PICTAVON_PAGE_TOOL="$<TARGET_FILE:pictavon-page>")
endif()
# The floor: both photos decoded at 3/8 by libjpeg-turbo, in parallel, in the same run.
find_package(JPEG)
if(JPEG_FOUND)
    target_link_libraries(pictavon-bench-page PRIVATE JPEG::JPEG)
    target_compile_definitions(pictavon-bench-page PRIVATE PICTAVON_BENCH_LIBJPEG=1)
endif()
