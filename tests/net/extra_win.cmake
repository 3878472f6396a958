# The system-proxy tests change the user's proxy settings in the registry,
# which every client of every test program reads: never beside other tests.
set_tests_properties(${target} PROPERTIES RUN_SERIAL TRUE)
# The WinHTTP tests seed the machine's proxy through WinHTTP itself.
target_link_libraries(${target} PRIVATE winhttp)
