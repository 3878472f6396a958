# The version resource is read from the built program itself.
add_dependencies(${target} VxUpdate)
target_link_libraries(${target} PRIVATE version)
