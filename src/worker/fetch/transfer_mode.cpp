/*
 * Finds text files by extension; a name without a dot is never one, while "readme." matches any
 * list containing a dot.
 */
#include "worker/fetch/transfer_mode.h"

#include "sys/text_rules.h"

namespace vx {

bool IsTextTransfer(const std::string& name, const std::string& textFileExt) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = LowerCase(name.substr(dot));
  return LowerCase(textFileExt).find(extension) != std::string::npos;
}

}  // namespace vx
