# The worker's Windows tests share the portable worker tests' fixture.
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/portable/worker/worker_fixture.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/portable/worker)
