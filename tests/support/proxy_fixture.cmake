# Included by a test folder's extra.cmake: the tinyproxy fixture (registered
# once per build tree) for ${target}, beside the nginx one.
set(VX_PROXY_DIR ${CMAKE_BINARY_DIR}/test-proxy)
if(NOT TEST proxy_start)
  add_test(NAME proxy_start COMMAND ${CMAKE_SOURCE_DIR}/tests/support/proxy_fixture.sh start ${VX_PROXY_DIR})
  add_test(NAME proxy_stop COMMAND ${CMAKE_SOURCE_DIR}/tests/support/proxy_fixture.sh stop ${VX_PROXY_DIR})
  set_tests_properties(proxy_start PROPERTIES FIXTURES_SETUP tinyproxy)
  set_tests_properties(proxy_stop PROPERTIES FIXTURES_CLEANUP tinyproxy)
endif()
set_tests_properties(${target} PROPERTIES
  FIXTURES_REQUIRED "nginx;tinyproxy"
  ENVIRONMENT "VX_NGINX_DIR=${VX_NGINX_DIR};VX_TEST_BIN_DIR=${CMAKE_BINARY_DIR};VX_PROXY_DIR=${VX_PROXY_DIR}")
