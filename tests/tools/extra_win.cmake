# The Windows vxpublish against links Wine shows as reparse points.
add_test(NAME ${target}_links
         COMMAND bash ${dir}/vxpublish_links_wine.sh $<TARGET_FILE:vxpublish> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(${target}_links PROPERTIES TIMEOUT 300)
