# Delay-import libraries for Windows system DLLs: an executable linked with
# them loads each DLL on the first call into it instead of at its start.
# Under Wine, loading user32, gdi32, comctl32 and ole32 at start costs about
# 0.2 s (comctl32 registers its window classes as it loads), and secur32 sets
# up its Kerberos and NTLM packages: a run that never shows its window, over
# plain http, need not pay for either. Each library is made at configure time
# from the toolchain's own import library: its exported names (with their
# stdcall sizes on 32 bits, which dlltool -k keeps off the imported name)
# become a .def file, and dlltool turns that into the delay-import library.
# The helper that loads on first call, __delayLoadHelper2, is MinGW's own.
#   vx_delayed_import_libraries(OUT_VAR dll...)   -> list of library paths
function(vx_delayed_import_libraries out)
  set(dir ${CMAKE_BINARY_DIR}/delayed-imports)
  file(MAKE_DIRECTORY ${dir})
  set(libraries "")
  foreach(dll IN LISTS ARGN)
    set(importLibrary ${CMAKE_FIND_ROOT_PATH}/lib/lib${dll}.a)
    set(def ${dir}/${dll}.def)
    set(library ${dir}/libvxdelayed_${dll}.a)
    if(NOT EXISTS ${library} OR ${importLibrary} IS_NEWER_THAN ${library})
      execute_process(COMMAND ${VX_MINGW_PREFIX}-nm ${importLibrary}
                      OUTPUT_VARIABLE symbols ERROR_QUIET RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "cannot read ${importLibrary}")
      endif()
      # "0000 I __imp_MessageBoxW" (64-bit), "I __imp__MessageBoxW@16" (32-bit).
      string(REGEX MATCHALL "I __imp__?[A-Za-z0-9_@?$]+" imports "${symbols}")
      set(names "")
      foreach(entry IN LISTS imports)
        string(REGEX REPLACE "^I __imp_" "" name "${entry}")
        if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
          string(REGEX REPLACE "^_" "" name "${name}")
        endif()
        list(APPEND names ${name})
      endforeach()
      list(REMOVE_DUPLICATES names)
      list(JOIN names "\n" lines)
      file(WRITE ${def} "LIBRARY ${dll}.dll\nEXPORTS\n${lines}\n")
      set(kill "")
      if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
        set(kill -k)
      endif()
      execute_process(COMMAND ${VX_MINGW_PREFIX}-dlltool ${kill} -d ${def} -D ${dll}.dll -y ${library}
                      RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE error)
      if(failed)
        message(FATAL_ERROR "dlltool could not make ${library}: ${error}")
      endif()
    endif()
    list(APPEND libraries ${library})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()
