#pragma once
// The scope a desk expects when [SERVER] SCOPE= is not set, and the one
// vxpublish check assumes for a served folder: the last folder of the server
// URL (percent-decoded, then encoded as a scope), which is the folder name
// vxpublish signs for by default.
#include <string>

namespace vx {

// Empty when the URL names no folder: then no format-2 list is accepted
// until SCOPE= is set.
std::string ScopeOfUrl(const std::string& url);

}  // namespace vx
