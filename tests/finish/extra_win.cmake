# The tests start the stand-in main program and load the test libraries.
add_dependencies(${target} vxtest_mainprog vxtest_selfreg vxtest_plaindll)
