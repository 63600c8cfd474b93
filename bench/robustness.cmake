# pictavon-bench-hostile [FOLDER]: hostile pictures (a 16000 x 16000 GIF, a JPEG
# and HEIC files declaring more than they hold, names that are not UTF-8) through
# the main window's grid, click and page, and editor, each stage in a child
# process whose peak memory is reported against the bounds.
add_executable(pictavon-bench-hostile ${CMAKE_CURRENT_SOURCE_DIR}/robustness/bench_hostile.cpp)
target_include_directories(pictavon-bench-hostile PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui)
target_compile_definitions(pictavon-bench-hostile PRIVATE PICTAVON_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
target_link_libraries(pictavon-bench-hostile PRIVATE pictavon_ui Qt6::Test)
