# Two small libraries beside the test program: one whose DllRegisterServer
# succeeds and one whose call fails.
foreach(outcome ok fail)
  set(lib vxtest_sys_register_${outcome})
  add_library(${lib} SHARED ${dir}/dll/register_outcome.c)
  if(outcome STREQUAL "ok")
    target_compile_definitions(${lib} PRIVATE REGISTER_RESULT=S_OK)
  else()
    target_compile_definitions(${lib} PRIVATE REGISTER_RESULT=E_FAIL)
  endif()
  # Exported under its plain name, as real libraries do: a 32-bit build
  # otherwise decorates the __stdcall name as DllRegisterServer@0.
  target_link_options(${lib} PRIVATE -Wl,--kill-at)
  set_target_properties(${lib} PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(${target} ${lib})
endforeach()
