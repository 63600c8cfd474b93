# pictavon-soak MINUTES FOLDER...: rounds of open, click, edit, print, magnified
# view over the folders in turn, memory per round (bench/soak/soak.sh runs it).
add_executable(pictavon-soak ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_driver.cpp)
target_include_directories(pictavon-soak PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui)
target_link_libraries(pictavon-soak PRIVATE pictavon_ui Qt6::Test)
