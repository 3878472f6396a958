target_link_libraries(${target} PRIVATE vxpublishlib)
include(${CMAKE_SOURCE_DIR}/tests/support/openssl_fixture.cmake)

# The built tool against the openssl command line and the shell writer of
# docs/manifest.md; the Windows build runs under Wine.
set(runner "")
if(WIN32)
  set(runner ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
add_test(NAME ${target}_openssl
         COMMAND bash ${dir}/vxpublish_openssl.sh $<TARGET_FILE:vxpublish> ${CMAKE_SOURCE_DIR} ${runner})
set_tests_properties(${target}_openssl PROPERTIES TIMEOUT 600)
