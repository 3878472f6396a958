# The signed manifest tests sign their lists in-process with the publisher
# tool's key code (libcrypto natively, CNG under Wine).
target_link_libraries(${target} PRIVATE vxpublishlib)
