# The census reads gzip logs through zlib natively; the Windows build has no
# zlib and asks for unpacked logs (census/gzip_stream_win.cpp).
if(NOT WIN32)
  find_package(ZLIB REQUIRED)
  target_link_libraries(vxpublishlib PUBLIC ZLIB::ZLIB)
endif()
