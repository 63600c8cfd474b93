# pictavon-bench-thumbnails FOLDER: reads a folder as the thumbnail grid does.
add_executable(pictavon-bench-thumbnails ${CMAKE_CURRENT_SOURCE_DIR}/browser/bench_thumbnails.cpp)
target_link_libraries(pictavon-bench-thumbnails PRIVATE pictavon_ui)
