#pragma once
// The nginx that ctest starts once per run (fixture "nginx"), seen from a
// test. Usage:
//
//   TEST(Download, Fetches) {
//     VX_REQUIRE_NGINX();                       // GTEST_SKIP when not running
//     vx::test::WriteServedFile("sub/a.dll", "bytes", someFileTime);
//     client.Get(vx::test::NginxBaseUrl() + "sub/a.dll", sink);
//     auto log = vx::test::ReadAccessLog();     // one entry per line
//   }
//
// Env VX_NGINX_DIR is the fixture folder (a Unix path); files below its
// "root" are served on 127.0.0.1:$(cat VX_NGINX_DIR/port).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sys/file_time.h"

namespace vx::test {

// True when VX_NGINX_DIR is set and its port file exists.
bool NginxAvailable();
// "http://127.0.0.1:PORT/".
std::string NginxBaseUrl();
// The served root as the running program names it: the Unix path natively,
// Z:\a\b\ style under Windows (Wine). Always ends in the separator.
std::string NginxRootPath();
// Writes root/relative (folders made as needed; "/" or "\" separate) with
// the bytes and, when lastWrite is not 0, that last-write time. Returns the
// full path as NginxRootPath() names it; throws on failure.
std::string WriteServedFile(const std::string& relative, const std::string& bytes, FileTime lastWrite = 0);
// Removes root/relative when it exists.
void RemoveServedFile(const std::string& relative);
// The lines of the access log (empty when none).
std::vector<std::string> ReadAccessLog();

}  // namespace vx::test

#define VX_REQUIRE_NGINX() \
  if (!::vx::test::NginxAvailable()) GTEST_SKIP() << "nginx fixture not running (VX_NGINX_DIR)"
