pictavon_add_test(test_mainlayout SOURCES app/test_mainlayout.cpp)
pictavon_add_test(test_frmthumb SOURCES app/test_frmthumb.cpp UI)
pictavon_add_test(test_proportions SOURCES app/test_proportions.cpp UI)
# Five restarts of the main window under Xvfb with openbox (started by the
# test); reported as skipped, with the reason in the log, where they are missing.
pictavon_add_test(test_windowplacement SOURCES app/test_windowplacement.cpp UI TIMEOUT 120)
set_tests_properties(test_windowplacement PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP   : TestWindowPlacement")
# The Debian package made with cpack from this build, unpacked and its
# pictavon-page run; skipped, with the reason in the log, without cpack or dpkg-deb.
pictavon_add_test(test_package SOURCES app/test_package.cpp TIMEOUT 600)
target_compile_definitions(test_package PRIVATE PICTAVON_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(test_package pictavon pictavon-page)
set_tests_properties(test_package PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP   : TestPackage")
pictavon_add_test(test_desktop SOURCES app/test_desktop.cpp UI)
# The same restarts under a headless Wayland compositor, where the compositor places the window.
add_test(NAME test_windowplacement_wayland COMMAND test_windowplacement --wayland)
set_tests_properties(test_windowplacement_wayland PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    TIMEOUT 120
    SKIP_REGULAR_EXPRESSION "SKIP   : TestWindowPlacement")
if(PICTAVON_SANITIZE)
    # Under the X server, libxkbcommon-x11 copies the keymap's names with strndup
    # from buffers that are not NUL-terminated; strndup reads no further than its
    # length, but AddressSanitizer's strict string checks read to the end of the
    # string and report the system library. Every other check stays on.
    foreach(t test_windowplacement test_windowplacement_wayland)
        set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT
            "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=0:detect_stack_use_after_return=1")
    endforeach()
endif()
# The run's private folder; starts the program itself and ends it with signals.
pictavon_add_test(test_runfolder SOURCES app/test_runfolder.cpp TIMEOUT 180)
target_compile_definitions(test_runfolder PRIVATE PICTAVON_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(test_runfolder pictavon)
# Every window's accessible tree, the grid as a list of photos, and the job done with the keyboard alone.
pictavon_add_test(test_accessibility SOURCES app/test_accessibility.cpp UI)
add_test(NAME test_accessibility_scale_2 COMMAND test_accessibility highContrast)
set_tests_properties(test_accessibility_scale_2 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;QT_SCALE_FACTOR=2"
    TIMEOUT 120)
# The events a screen reader is sent, on a virtual display with the accessibility bus.
find_program(PICTAVON_XVFB_RUN xvfb-run)
find_program(PICTAVON_DBUS_RUN_SESSION dbus-run-session)
if(PICTAVON_XVFB_RUN AND PICTAVON_DBUS_RUN_SESSION AND EXISTS /usr/libexec/at-spi-bus-launcher)
    add_test(NAME test_accessibility_atspi
             COMMAND ${PICTAVON_XVFB_RUN} -a ${PICTAVON_DBUS_RUN_SESSION} --
                     ${CMAKE_CURRENT_SOURCE_DIR}/app/on-atspi-bus.sh $<TARGET_FILE:test_accessibility>
                     focusFollowsTheArrowKeys statusMessagesAreAnnounced)
    set_tests_properties(test_accessibility_atspi PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" TIMEOUT 120)
    if(PICTAVON_SANITIZE)
        # The X server's keymap, as for the window placement above.
        set_property(TEST test_accessibility_atspi APPEND PROPERTY ENVIRONMENT
            "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=0:detect_stack_use_after_return=1")
    endif()
endif()
# Quitting while a closed editor's full-size reading is held: the program ends in time, exit code 0.
pictavon_add_test(test_quitwhilereading SOURCES app/test_quitwhilereading.cpp UI TIMEOUT 180)
