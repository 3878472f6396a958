# The version resource is read from the built programs themselves, and the
# single-instance tests start the updater.
add_dependencies(${target} VxUpdate vxpublish)
target_link_libraries(${target} PRIVATE version)
# The single-instance tests put the program's windows on the shared display
# and look for them by class: never beside other tests that show windows.
set_tests_properties(${target} PROPERTIES RUN_SERIAL TRUE)
