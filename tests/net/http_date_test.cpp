#include "net/http_date.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::net {
namespace {

TEST(ParseHttpDate, ReadsAllThreeForms) {
  const FileTime nov6 = CivilToFileTime({1994, 11, 6, 8, 49, 37});
  struct Case {
    const char* text;
    FileTime expected;
  };
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", nov6},
      {"Sunday, 06-Nov-94 08:49:37 GMT", nov6},
      {"Sun Nov  6 08:49:37 1994", nov6},
      {"Sun Nov 06 08:49:37 1994", nov6},
      {"  sun, 06 nov 1994 08:49:37 gmt  ", nov6},
      {"Tue, 29 Feb 2028 23:59:59 GMT", CivilToFileTime({2028, 2, 29, 23, 59, 59})},
      {"Thursday, 01-Jan-70 00:00:00 GMT", CivilToFileTime({1970, 1, 1, 0, 0, 0})},
      {"Wednesday, 31-Dec-49 12:00:00 GMT", CivilToFileTime({2049, 12, 31, 12, 0, 0})},
      // A leap second counts into the next minute rather than failing.
      {"Sat, 31 Dec 2016 23:59:60 GMT", CivilToFileTime({2017, 1, 1, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    const auto date = ParseHttpDate(c.text);
    ASSERT_TRUE(date.Ok()) << c.text << ": " << date.Detail();
    EXPECT_EQ(date.Value(), c.expected) << c.text;
  }
}

// What servers and proxies really send besides the three exact forms. A
// date read as "none" would make an existing file count as current forever.
TEST(ParseHttpDate, ReadsTheFormsServersReallySend) {
  const FileTime nov6 = CivilToFileTime({1994, 11, 6, 8, 49, 37});
  struct Case {
    const char* text;
    FileTime expected;
  };
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 UTC", nov6},
      {"Sun, 06 Nov 1994 08:49:37 UT", nov6},
      {"Sun, 06 Nov 1994 08:49:37 Z", nov6},
      {"Sun, 06 Nov 1994 08:49:37 +0000", nov6},
      {"Sun, 06 Nov 1994 08:49:37 -0000", nov6},
      {"Sun, 06 Nov 1994 17:49:37 +0900", nov6},
      {"Sun, 06 Nov 1994 03:19:37 -0530", nov6},
      {"Sun, 06 Nov 1994 08:49:37", nov6},  // no zone: GMT
      {"Sun, 6 Nov 1994 08:49:37 GMT", nov6},
      {"Sun, 06 Nov 1994 8:49:37 GMT", CivilToFileTime({1994, 11, 6, 8, 49, 37})},
      {"Sun, 06 Nov 1994 08:49 GMT", CivilToFileTime({1994, 11, 6, 8, 49, 0})},
      {"06 Nov 1994 08:49:37 GMT", nov6},  // no day name
      {"Sun, 06 Nov 94 08:49:37 GMT", nov6},
      {"Sunday, 06-Nov-1994 08:49:37 GMT", nov6},
      {"Sun, 06-Nov-1994 08:49:37 GMT", nov6},
      {"Sunday, 6-Nov-94 08:49:37 UTC", nov6},
      {"Sunday, 06 Nov 1994 08:49:37 GMT", nov6},
      {"Sun Nov  6 08:49:37 1994 GMT", nov6},
      {"Sun\tNov 6 08:49:37 1994", nov6},
      {"Fri, 31 Dec 1999 23:30:00 -0100", CivilToFileTime({2000, 1, 1, 0, 30, 0})},
  };
  for (const auto& c : cases) {
    const auto date = ParseHttpDate(c.text);
    ASSERT_TRUE(date.Ok()) << c.text << ": " << date.Detail();
    EXPECT_EQ(date.Value(), c.expected) << c.text;
  }
}

TEST(ParseHttpDate, AnythingElseFailsNamingTheText) {
  const char* cases[] = {
      "",
      "garbage",
      "Sun, 06 Nov 1994 08:49:37 PST",       // a zone name other than GMT's
      "Sun, 06 Foo 1994 08:49:37 GMT",       // no such month
      "Sun, 31 Feb 1994 08:49:37 GMT",       // no such day
      "Sun, 29 Feb 2027 08:49:37 GMT",       // not a leap year
      "Sun, 06 Nov 1994 24:00:00 GMT",       // hour out of range
      "Sun, 06 Nov 1994 08:49:37 GMT junk",  // trailing text
      "Sun Nov  6 08:49:37",                 // asctime without the year
      "Sun Nov  6 08:49:37 94",              // asctime with a two-digit year
      "Sun, 06 Nov 994 08:49:37 GMT",        // three-digit year
      "Sun, 06 Nov 19940 08:49:37 GMT",      // five-digit year
      "Sun, 006 Nov 1994 08:49:37 GMT",      // three-digit day
      "Sun, 06 Nov 1994 08:49:37 +2400",     // offset out of range
      "Sun, 06 Nov 1994 08:49:37 +09",       // offset without minutes
      "Sun, 06 Nov 1994 08:49:37 GMT+0900",  // two zones
      "Funday, 06 Nov 1994 08:49:37 GMT",    // no such day name
      "Sun 06 Nov 1994 08:49:37 GMT",        // a comma form without its comma
      "Sun, 06 Nov 1994 108:49:37 GMT",      // three-digit hour
      "Sun, 06 Nov 1600 08:49:37 GMT",       // before the clock's start
      "Sun, 06 Nov 1994 08:49:37 GMT,",
      "1994-11-06T08:49:37Z",
  };
  for (const char* c : cases) {
    const auto date = ParseHttpDate(c);
    ASSERT_FALSE(date.Ok()) << c;
    EXPECT_NE(date.Detail().find(std::string("\"") + c + "\""), std::string::npos) << date.Detail();
  }
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 XYZ").Error(), HttpDateError::Unreadable);
  EXPECT_EQ(ParseHttpDate("Sun, 31 Feb 1994 08:49:37 GMT").Error(), HttpDateError::Impossible);
  EXPECT_EQ(ParseHttpDate("Mon, 01 Jan 1601 00:00:00 +0100").Error(), HttpDateError::BeforeClockStart);
}

}  // namespace
}  // namespace vx::net
