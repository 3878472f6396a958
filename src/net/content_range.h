#pragma once
// The one Content-Range a continued body may come with: the rest of a body
// of `total` bytes from byte `from` on, as one part, spelt as servers send
// it ("bytes FROM-LAST/TOTAL", decimal). The value comes from the server,
// so any text is checked safely; the numbers come from the caller, and a
// range that is not a rest (from not inside the body) matches nothing.
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::net {

// The value a continuation must carry; "" unless 0 < from < total.
std::string RestRange(std::int64_t from, std::int64_t total);

// Whether `value`, blanks around it allowed, is exactly RestRange(from, total).
bool IsRestRange(std::string_view value, std::int64_t from, std::int64_t total);

}  // namespace vx::net
