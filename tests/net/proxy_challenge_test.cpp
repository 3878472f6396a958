/*
 * Feeds Proxy-Authenticate style header values to the parser and compares the challenges it lists,
 * each a scheme with either a token or its parameters as raw text. The tables cover well-formed
 * lists, input that is partly or wholly unreadable, and the cap on how many challenges are kept.
 */
#include "net/proxy_challenge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::net {
namespace {

using Challenges = std::vector<ProxyChallenge>;

// A comma separates challenges as well as parameters, so the rows check which one it does: "a, b"
// inside quotes stays whole, while NTLM after "qop=auth," starts a new challenge.
TEST(ProxyChallenges, ReadsEachFormInOneOrSeveralHeaders) {
  struct Case {
    const char* what;
    std::vector<std::string_view> values;
    Challenges expected;
  };
  // 16 + 4000 + 2 characters, to show that a long token comes through uncut.
  const std::string longToken = "TlRMTVNTUAACAAAA" + std::string(4000, 'A') + "==";
  // The table holds string views, so this text needs a named string that lives until the loop is
  // done.
  const std::string longChallenge = "NTLM " + longToken;
  const Case cases[] = {
      {"bare schemes, one per header", {"Negotiate", "NTLM"}, {{"Negotiate", "", ""}, {"NTLM", "", ""}}},
      {"a token", {"NTLM TlRMTVNTUAACAAAADAAMADAAAAA="}, {{"NTLM", "TlRMTVNTUAACAAAADAAMADAAAAA=", ""}}},
      {"a long token", {longChallenge}, {{"NTLM", longToken, ""}}},
      {"parameters",
       {"Basic realm=\"Squid proxy\", charset=\"UTF-8\""},
       {{"Basic", "", "realm=\"Squid proxy\", charset=\"UTF-8\""}}},
      {"several in one header",
       {"Negotiate, NTLM, Basic realm=\"a, b\""},
       {{"Negotiate", "", ""}, {"NTLM", "", ""}, {"Basic", "", "realm=\"a, b\""}}},
      {"parameters then a scheme",
       {"Digest realm=\"x\", nonce=\"a\\\"b,c\", qop=auth, NTLM"},
       {{"Digest", "", "realm=\"x\", nonce=\"a\\\"b,c\", qop=auth"}, {"NTLM", "", ""}}},
      {"case and blanks as sent",
       {"  ntlm \t abc=  ,, NEGOTIATE  "},
       {{"ntlm", "abc=", ""}, {"NEGOTIATE", "", ""}}},
      {"a parameter never crosses to the next header", {"realm=\"x\"", "NTLM"}, {{"NTLM", "", ""}}},
      {"empty", {"", " , ,"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseProxyChallenges(c.values), c.expected) << c.what;
}

// A bad element is dropped without losing its neighbours: "NTLM ab cd, Negotiate" still yields
// Negotiate. "ab=cd" is no token, since "=" may only end one, so it is kept as a parameter.
TEST(ProxyChallenges, SkipsWhatIsNotAChallenge) {
  struct Case {
    const char* what;
    std::string_view value;
    Challenges expected;
  };
  const Case cases[] = {
      {"no scheme before a token", " =abc, NTLM", {{"NTLM", "", ""}}},
      {"a scheme glued to a quote", "Basic\"realm\", NTLM", {{"NTLM", "", ""}}},
      {"a token with a blank inside", "NTLM ab cd, Negotiate", {{"Negotiate", "", ""}}},
      {"padding inside a token", "NTLM ab=cd", {{"NTLM", "", "ab=cd"}}},
      {"an unterminated quote eats the rest", "Basic realm=\"x, NTLM", {{"Basic", "", "realm=\"x, NTLM"}}},
      {"control bytes", "\x01\x02, NTLM\x7f", {}},
      {"a lone comma", ",", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseProxyChallenges({c.value}), c.expected) << c.what;
}

TEST(ProxyChallenges, KeepsABoundedNumber) {
  std::string many;
  // The 1000 elements in the first header already pass the cap, and the second header checks that
  // the cap holds for all headers together.
  for (int i = 0; i < 1000; ++i) many += "NTLM, ";
  EXPECT_EQ(ParseProxyChallenges({many, "Negotiate"}).size(), kMaxProxyChallenges);
}

}  // namespace
}  // namespace vx::net
