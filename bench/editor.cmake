# pictavon-bench-slider [MEGAPIXELS]: one slider step of the editor (kernel, copy
# into the working picture, repaint of the result view) on a photo of that size.
add_executable(pictavon-bench-slider ${CMAKE_CURRENT_SOURCE_DIR}/editor/bench_slider.cpp)
target_link_libraries(pictavon-bench-slider PRIVATE pictavon_ui)
