# A short fuzz run of the manifest and key parsers with clang's libFuzzer
# (tests/fuzz; skipped where clang has no libFuzzer). Longer runs on demand:
# tests/fuzz/run.sh 3600
if(NOT WIN32)
  add_test(NAME fuzz_parsers_short COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run.sh 10 ${CMAKE_BINARY_DIR}/fuzz)
  set_tests_properties(fuzz_parsers_short PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
endif()
