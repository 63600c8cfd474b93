# pictavon-bench-startup [RUNS]: exec to the first painted frame, the program
# against a bare Qt window with one label, both started from here.
add_executable(pictavon-startup-bare ${CMAKE_CURRENT_SOURCE_DIR}/startup/bare_window.cpp)
target_link_libraries(pictavon-startup-bare PRIVATE Qt6::Widgets)
add_executable(pictavon-startup-program ${CMAKE_CURRENT_SOURCE_DIR}/startup/program_window.cpp)
target_link_libraries(pictavon-startup-program PRIVATE pictavon_ui)
add_executable(pictavon-bench-startup ${CMAKE_CURRENT_SOURCE_DIR}/startup/bench_startup.cpp)
add_dependencies(pictavon-bench-startup pictavon-startup-bare pictavon-startup-program)
