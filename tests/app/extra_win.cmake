# The version resource is read from the built program itself, and the
# single-instance tests start it.
add_dependencies(${target} VxUpdate)
target_link_libraries(${target} PRIVATE version)
# The single-instance tests put the program's windows on the shared display
# and look for them by class: never beside other tests that show windows.
set_tests_properties(${target} PROPERTIES RUN_SERIAL TRUE)
