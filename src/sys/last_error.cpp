/*
 * Formats an error code for messages, leaving out the brackets when its text is empty.
 */
#include "sys/last_error.h"

namespace vx {

std::string DescribeErrorCode(unsigned long code) {
  const std::string text = ErrorCodeText(code);
  std::string described = "error " + std::to_string(code);
  if (!text.empty()) described += " (" + text + ")";
  return described;
}

}  // namespace vx
