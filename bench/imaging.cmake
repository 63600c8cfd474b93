# pictavon-bench-kernels [MEGAPIXELS]: the colour kernels and the buffer exchange
# against a memcpy of the same buffer.
add_executable(pictavon-bench-kernels ${CMAKE_CURRENT_SOURCE_DIR}/imaging/bench_kernels.cpp)
target_link_libraries(pictavon-bench-kernels PRIVATE pictavon_core)
