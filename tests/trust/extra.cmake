include(${CMAKE_SOURCE_DIR}/tests/support/openssl_fixture.cmake)
