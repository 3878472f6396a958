#pragma once
// The record kept beside a cut transfer's partial file (paths::ResumeRecord,
// worker/fetch/resumed_transfer.h): which object the partial file's bytes
// are of (the SHA-256 and size the signed list gives it) and the validator
// they came under, as four lines, each ending in CR LF:
//   VxUpdate resume
//   <SHA-256, 64 lower-case hex digits>
//   <size in bytes, decimal>
//   <validator: a strong ETag or a Last-Modified date, as served>
// It sits on the desk's disk, where anything may have written it. A record
// is taken only when its text is exactly the one written for the object
// wanted now, with a validator that may go back in a header line; anything
// else holds nothing.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/validators.h"
#include "trust/manifest.h"

namespace vx {

// A record is four short lines; anything longer is not one.
inline constexpr std::size_t kMaxResumeRecordBytes = 64 + 2 * net::kMaxValidatorBytes;

// The record of the object `line` names, fetched under `validator`.
std::string ResumeRecordText(const ManifestEntry& line, std::string_view validator);

// The validator `text` holds when it is the record of the object `line`
// names; nullopt for anything else.
std::optional<std::string> RecordedValidator(std::string_view text, const ManifestEntry& line);

}  // namespace vx
