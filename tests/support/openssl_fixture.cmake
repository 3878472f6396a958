# Keys and signatures made by the openssl command line, once per ctest run
# (fixture "openssl"); included by the test folders that use them. Call with
# `target` set to the test that needs them.
set(VX_OPENSSL_DIR ${CMAKE_BINARY_DIR}/openssl-fixtures)
if(NOT TEST openssl_fixture)
  add_test(NAME openssl_fixture COMMAND ${CMAKE_SOURCE_DIR}/tests/support/openssl_fixture.sh ${VX_OPENSSL_DIR})
  set_tests_properties(openssl_fixture PROPERTIES FIXTURES_SETUP openssl)
endif()
set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT "VX_OPENSSL_DIR=${VX_OPENSSL_DIR}")
set_property(TEST ${target} APPEND PROPERTY FIXTURES_REQUIRED openssl)
