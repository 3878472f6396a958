#pragma once
// The keys and signatures the openssl command line made for this ctest run
// (fixture "openssl", tests/support/openssl_fixture.sh), seen from a test:
//
//   TEST(Verify, OpensslSignature) {
//     VX_REQUIRE_OPENSSL_FIXTURE();
//     const std::string sig = vx::test::OpensslFixture("message.sig");
//   }
//
// Env VX_OPENSSL_DIR is the fixture folder (a Unix path; Z:\... under Wine).
#include <string>

#include <gtest/gtest.h>

namespace vx::test {

bool OpensslFixtureAvailable();
// The file's bytes; throws when it cannot be read.
std::string OpensslFixture(const std::string& name);
// A base64 fixture without its trailing line end.
std::string OpensslFixtureLine(const std::string& name);
// The fixture's path as this program opens it.
std::string OpensslFixturePath(const std::string& name);

}  // namespace vx::test

#define VX_REQUIRE_OPENSSL_FIXTURE() \
  if (!::vx::test::OpensslFixtureAvailable()) GTEST_SKIP() << "openssl fixture not made (VX_OPENSSL_DIR)"
