include(${CMAKE_SOURCE_DIR}/tests/support/proxy_fixture.cmake)
