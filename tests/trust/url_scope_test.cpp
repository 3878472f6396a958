#include "trust/url_scope.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

TEST(ScopeOfUrl, IsTheLastFolderAsASignedListNamesIt) {
  struct Case {
    const char* url;
    const char* scope;
  };
  const Case cases[] = {
      {"http://updates.example.local/sales/", "sales"},
      {"http://updates.example.local/Apps/Sales", "sales"},    // lower case, as requested
      {"https://h:8443/a/b//", "b"},                           // trailing slashes ignored
      {"http://h/a/b/?x=1#top", "b"},                          // query and fragment are not folders
      {"http://h/%ed%95%9c%ea%b8%80/", "%ED%95%9C%EA%B8%80"},  // decoded, then encoded as a request path
      {"http://h/a%2fb/", ""},                                 // a decoded "/" names no single folder
      {"http://h/", ""},
      {"not a url", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ScopeOfUrl(c.url), c.scope) << c.url;
}

}  // namespace
}  // namespace vx
