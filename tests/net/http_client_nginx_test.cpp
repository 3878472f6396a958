// The same requests against the real nginx the test run starts.
#include <gtest/gtest.h>

#include <string>

#include "net/http_client.h"
#include "net/url.h"
#include "support/nginx_env.h"
#include "support/string_sink.h"

namespace vx::net {
namespace {

using test::StringSink;

std::string SomeBytes(std::size_t size) {
  std::string bytes(size, '\0');
  unsigned state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

TEST(HttpClientNginx, HeadGivesSizeAndTimeToTheSecond) {
  VX_REQUIRE_NGINX();
  const FileTime stamp = CivilToFileTime({2024, 2, 29, 13, 14, 15});
  // Distinct names: under Wine the file system ignores case.
  test::WriteServedFile("net/Upper Only.BIN", "u", stamp);
  HttpClient client;
  const HttpResult r = client.Head(MakeFileUrl(test::NginxBaseUrl() + "net/", "Upper Only.BIN"));
  // The URL is lower case, the file is not: nginx must not find it.
  EXPECT_EQ(r.Error, HttpError::Status) << r.Text;
  EXPECT_NE(r.Text.find("404"), std::string::npos);

  test::WriteServedFile("net/head test.bin", SomeBytes(12345), stamp + 7'654'321);
  const HttpResult found = client.Head(MakeFileUrl(test::NginxBaseUrl() + "net/", "Head Test.bin"));
  ASSERT_TRUE(found.Ok()) << found.Text;
  EXPECT_EQ(found.Status, 200);
  EXPECT_EQ(found.ContentLength, 12345);
  EXPECT_EQ(found.LastModified, stamp);  // HTTP dates keep whole seconds
}

TEST(HttpClientNginx, GetBytesEqualTheFile) {
  VX_REQUIRE_NGINX();
  struct Case {
    const char* name;
    std::size_t size;
  };
  const Case cases[] = {{"net/empty.bin", 0}, {"net/small.bin", 1}, {"net/big.bin", 3 * 1024 * 1024 + 17}};
  HttpClient client;
  for (const auto& c : cases) {
    const std::string bytes = SomeBytes(c.size);
    test::WriteServedFile(c.name, bytes);
    StringSink sink;
    const HttpResult r = client.Get(test::NginxBaseUrl() + c.name, sink);
    ASSERT_TRUE(r.Ok()) << c.name << ": " << r.Text;
    EXPECT_EQ(r.ContentLength, static_cast<std::int64_t>(c.size));
    EXPECT_TRUE(sink.data == bytes) << c.name << ": " << sink.data.size() << " bytes";
  }
}

TEST(HttpClientNginx, EncodedNamesReachTheFileAndRedirectsAreRefused) {
  VX_REQUIRE_NGINX();
  // Bytes that would break a raw request line ("?" cannot be in a Windows name).
  const std::string name = "odd name #1 %41;.txt";
  test::WriteServedFile("net/" + name, "odd");
  HttpClient client;
  StringSink sink;
  const HttpResult r = client.Get(MakeFileUrl(test::NginxBaseUrl() + "net/", name), sink);
  ASSERT_TRUE(r.Ok()) << r.Text;
  EXPECT_EQ(sink.data, "odd");

  // A folder without its slash: nginx answers 301 with a Location.
  test::WriteServedFile("net/folder/inside.txt", "x");
  const HttpResult redirect = client.Head(test::NginxBaseUrl() + "net/folder");
  EXPECT_EQ(redirect.Error, HttpError::Redirect) << redirect.Text;
  EXPECT_EQ(redirect.Status, 301);
}

TEST(HttpClientNginx, RepeatedRequestsOverOneClientAreServedAndLogged) {
  VX_REQUIRE_NGINX();
  test::WriteServedFile("net/keep.txt", "k");
  HttpClient client;
  // Twenty requests on the kept connection, each answered and logged with
  // the request line and agent we send.
  const std::size_t before = test::ReadAccessLog().size();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(client.Head(test::NginxBaseUrl() + "net/keep.txt").Ok());
  const auto log = test::ReadAccessLog();
  ASSERT_GE(log.size(), before + 20);
  EXPECT_NE(log.back().find("\"HEAD /net/keep.txt HTTP/1.1\" 200"), std::string::npos) << log.back();
  EXPECT_NE(log.back().find("Mozilla/3.0 (compatible; Indy Library)"), std::string::npos) << log.back();
}

}  // namespace
}  // namespace vx::net
