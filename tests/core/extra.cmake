include(${CMAKE_SOURCE_DIR}/tests/support/openssl_fixture.cmake)

# The texts test reads core/texts.h as source, to hold each text against the
# reading written beside it.
target_compile_definitions(${target} PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
