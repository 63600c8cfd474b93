# pictavon-bench-ui [FOLDER] [ROUNDS]: the main window driven as the user does on a
# folder of photos: thumbnail clicks, magnified view, editor open and "Übernehmen",
# each timed until painted, with the longest block of the event loop.
add_executable(pictavon-bench-ui ${CMAKE_CURRENT_SOURCE_DIR}/ui/bench_ui.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/UiDriver.h)
target_include_directories(pictavon-bench-ui PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui)
target_link_libraries(pictavon-bench-ui PRIVATE pictavon_ui Qt6::Test)
