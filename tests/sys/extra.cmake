# A second run of the same program in a zone with daylight saving, so the
# local-time conversions are seen with an offset that changes over the year.
add_test(NAME ${target}_zone COMMAND ${target} --gtest_filter=LocalTime.*)
set_tests_properties(${target}_zone PROPERTIES
  ENVIRONMENT "TZ=CET-1CEST,M3.5.0,M10.5.0/3;VX_TEST_ZONE_OFFSETS=60,120"
  TIMEOUT 120)
