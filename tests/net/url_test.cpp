/*
 * Checks how ParseUrl splits a URL into host, port, target and TLS flag, which error and text it
 * gives for a URL it refuses, and how MakeFileUrl joins a base and a file name. The tests are
 * mostly tables, and each row is checked on its own with its input in the failure message. The
 * last test feeds the result of MakeFileUrl to ParseUrl, so the two must agree on what is encoded.
 */
#include "net/url.h"

#include <gtest/gtest.h>

namespace vx::net {
namespace {

TEST(ParseUrl, SplitsHostPortAndTarget) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* target;
    const char* hostHeader;
    // The http rows leave this out and get false.
    bool tls = false;
  };
  // The scheme matches in either case, but the host keeps its case. User and password are dropped,
  // a fragment is cut off, "\" in the path becomes "/", and a URL without a path gets "/". Host
  // holds an IPv6 address without brackets, and the Host header puts them back.
  const Case cases[] = {
      {"http://example.com/a/b.txt", "example.com", 80, "/a/b.txt", "example.com"},
      {"https://example.com/a/b.txt", "example.com", 443, "/a/b.txt", "example.com", true},
      {"HTTPS://Example.com:8443/x?y=1", "Example.com", 8443, "/x?y=1", "Example.com:8443", true},
      {"https://example.com:80/", "example.com", 80, "/", "example.com:80", true},
      {"http://example.com:443/", "example.com", 443, "/", "example.com:443"},
      {"https://[::1]/p", "::1", 443, "/p", "[::1]", true},
      {"HTTP://Example.com:8080/x?y=1", "Example.com", 8080, "/x?y=1", "Example.com:8080"},
      {"http://127.0.0.1:80/", "127.0.0.1", 80, "/", "127.0.0.1"},
      {"http://host", "host", 80, "/", "host"},
      {"http://host:81", "host", 81, "/", "host:81"},
      {"http://user:pw@host:82/p", "host", 82, "/p", "host:82"},
      {"http://[::1]:8000/p", "::1", 8000, "/p", "[::1]:8000"},
      {"http://host/sub\\a.dll", "host", 80, "/sub/a.dll", "host"},
      {"http://host/a#frag", "host", 80, "/a", "host"},
  };
  for (const auto& c : cases) {
    const auto read = ParseUrl(c.url);
    // ASSERT ends the test at the first refused URL, so Value() is read only after a successful
    // parse.
    ASSERT_TRUE(read.Ok()) << c.url << ": " << read.Detail();
    const ParsedUrl& u = read.Value();
    EXPECT_EQ(u.Host, c.host) << c.url;
    EXPECT_EQ(u.Port, c.port) << c.url;
    EXPECT_EQ(u.Target, c.target) << c.url;
    EXPECT_EQ(u.HostHeader(), c.hostHeader) << c.url;
    EXPECT_EQ(u.Tls, c.tls) << c.url;
    // What a proxy is sent: the whole URL, and for CONNECT host and port.
    EXPECT_EQ(u.AbsoluteTarget(), std::string(c.tls ? "https://" : "http://") + c.hostHeader + c.target);
    EXPECT_EQ(u.Authority(), (u.Host.find(':') != std::string::npos ? "[" + u.Host + "]" : u.Host) + ":" +
                                 std::to_string(c.port));
  }
}

// Callers can rely on both the error code and the exact text. The text quotes the URL except for
// control characters, where the bytes are left out of the message.
TEST(ParseUrl, RefusesWhatTheClientCannotReach) {
  struct Case {
    const char* url;
    const char* detail;  // the whole text
    UrlError error;
  };
  // Ports 0 and 70000 lie outside 1 to 65535, and "8x" must not be read as 8. After a "]" only a
  // port or the path may follow, so "[::1]x" is refused.
  const Case cases[] = {
      {"ftp://example.com/a", "Unsupported URL scheme \"ftp\": ftp://example.com/a",
       UrlError::UnsupportedScheme},
      {"httpx://example.com/a", "Unsupported URL scheme \"httpx\": httpx://example.com/a",
       UrlError::UnsupportedScheme},
      {"example.com/a", "Unsupported URL (no http:// scheme): example.com/a", UrlError::NoScheme},
      {"http:///a", "URL names no host: http:///a", UrlError::NoHost},
      {"https:///a", "URL names no host: https:///a", UrlError::NoHost},
      {"http://host:0/", "Malformed URL port: http://host:0/", UrlError::MalformedPort},
      {"http://host:70000/", "Malformed URL port: http://host:70000/", UrlError::MalformedPort},
      {"https://host:8x/", "Malformed URL port: https://host:8x/", UrlError::MalformedPort},
      {"http://[::1/", "Malformed URL host: http://[::1/", UrlError::MalformedHost},
      {"http://[::1]x/", "Malformed URL host: http://[::1]x/", UrlError::MalformedHost},
      // A control byte anywhere would travel raw into the request line.
      {"http://host/a\r\nX-Injected: 1", "Unsupported URL (it contains a control character)",
       UrlError::ControlByte},
      {"http://host/a\nb", "Unsupported URL (it contains a control character)", UrlError::ControlByte},
      {"http://ho\tst/", "Unsupported URL (it contains a control character)", UrlError::ControlByte},
      {"http://host/\x7f", "Unsupported URL (it contains a control character)", UrlError::ControlByte},
      {"http://host/\x1f", "Unsupported URL (it contains a control character)", UrlError::ControlByte},
  };
  for (const auto& c : cases) {
    const auto u = ParseUrl(c.url);
    ASSERT_FALSE(u.Ok()) << c.url;
    EXPECT_EQ(u.Error(), c.error) << c.url << " -> " << to_string(u.Error());
    EXPECT_EQ(u.Detail(), c.detail) << c.url;
  }
  EXPECT_FALSE(ParseUrl(std::string("http://host/a\0b", 15)).Ok());
}

// In the name, letters become lower case, "\" becomes "/" and unsuitable bytes become "%XX" with
// upper-case hex digits. The base keeps even its blank and its capitals.
TEST(MakeFileUrl, LowerCasesAndEncodesOnlyTheFileNamePart) {
  struct Case {
    std::string base;
    std::string name;
    std::string expected;
  };
  // "#", "?" and "%" must be encoded, or they would start a fragment, a query or an escape:
  // "a#b?c%d.txt" becomes "a%23b%3Fc%25d.txt".
  const Case cases[] = {
      {"http://h/Up Date/", "App.EXE", "http://h/Up Date/app.exe"},  // the base is sent as written
      {"http://h/", "Sub\\A.DLL", "http://h/sub/a.dll"},
      {"http://h/", "my file.txt", "http://h/my%20file.txt"},
      {"http://h/", "a#b?c%d.txt", "http://h/a%23b%3Fc%25d.txt"},
      {"http://h/", std::string("a\x01\x7f\tb"), "http://h/a%01%7F%09b"},
      {"http://h/", "a\"<>[]{}|^`.txt", "http://h/a%22%3C%3E%5B%5D%7B%7D%7C%5E%60.txt"},
      {"http://h/", "keep-_.~!$&'()*+,;=:@x", "http://h/keep-_.~!$&'()*+,;=:@x"},
      // Code page 949 bytes: "A" inside a double-byte character must not be
      // mistaken for a letter to encode; every byte >= 0x80 is encoded.
      {"http://h/", "\xB0\xA1\xC7\xD1.TXT", "http://h/%B0%A1%C7%D1.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeFileUrl(c.base, c.name), c.expected) << c.name;
}

// ParseUrl does not decode escapes, so "%23" stays in the target. A raw "#" would have cut the
// target off after "read%20me".
TEST(MakeFileUrl, ResultParsesBackToTheSameTarget) {
  const auto u = ParseUrl(MakeFileUrl("http://127.0.0.1:8080/base/", "Sub\\Read Me#1.TXT"));
  ASSERT_TRUE(u.Ok());
  EXPECT_EQ(u.Value().Target, "/base/sub/read%20me%231.txt");
}

}  // namespace
}  // namespace vx::net
