/*
 * Filters a server's validators before they are sent back: each value is tested byte by byte, and
 * one that fails becomes empty without affecting the other.
 */
#include "net/validators.h"

namespace vx::net {

bool IsSendableValidator(std::string_view value) {
  if (value.empty() || value.size() > kMaxValidatorBytes) return false;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) return false;
  }
  return true;
}

Validators SendablePart(const Validators& v) {
  Validators sendable;
  if (IsSendableValidator(v.ETag)) sendable.ETag = v.ETag;
  if (IsSendableValidator(v.LastModified)) sendable.LastModified = v.LastModified;
  return sendable;
}

}  // namespace vx::net
