# The window loads its pictures from the executable's resources: compile them
# into the test program as well.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/resources/VxUpdate.rc)
# The DPI test starts the real program.
add_dependencies(${target} VxUpdate)

# A picture of the window in mid-run for people to look at.
add_test(NAME test_window_screenshot
         COMMAND ${dir}/screenshot.sh $<TARGET_FILE:${target}> ${CMAKE_SOURCE_DIR}/build/screenshots/window.png)
set_tests_properties(test_window_screenshot PROPERTIES
  FIXTURES_REQUIRED nginx
  ENVIRONMENT "VX_NGINX_DIR=${VX_NGINX_DIR};VX_TEST_BIN_DIR=${CMAKE_BINARY_DIR}"
  TIMEOUT 120)

# Both put windows on the shared display, and one test changes the user's
# screen DPI setting for the processes it starts: never beside other tests.
set_tests_properties(${target} test_window_screenshot PROPERTIES RUN_SERIAL TRUE)
