#pragma once
// The last signed list this folder accepted, kept in the staging folder with
// the validators of the reply that carried it, so that the next start can
// ask the server for the list only if it has changed and, when it has not,
// judge the kept bytes exactly as a list just fetched. Two files:
//
//   Update\vxupdate.kept             the list's bytes as served
//   Update\vxupdate.kept.validators  LF-terminated lines:
//       vxupdate-kept-list 1
//       sha256 <64 hex digits of the kept list>
//       etag <the reply's ETag>                    (when it had one)
//       last-modified <the reply's Last-Modified>  (when it had one)
//
// Each is written through a temporary file that replaces the old one in one
// step. The validators name the list's SHA-256, so a list and validators of
// different replies (a crash between the two replacements, a list edited by
// hand) never pair up: such a pair reads as no kept list, and the next list
// request is unconditional. Nothing kept is trusted: the caller judges it.
#include <optional>
#include <string>
#include <string_view>

#include "net/validators.h"

namespace vx {

inline constexpr char kKeptListFileName[] = "vxupdate.kept";
inline constexpr char kKeptValidatorsFileName[] = "vxupdate.kept.validators";

struct KeptList {
  std::string Bytes;           // the list as served
  net::Validators Validators;  // at least one, each fit to send back
};

// AppDir + "Update\" + the file name; `appDir` ends in "\".
std::string KeptListPath(const std::string& appDir);
std::string KeptValidatorsPath(const std::string& appDir);

// The kept list, or nullopt when there is none fit to ask with: a file
// missing or unreadable, a list larger than a list may be, validators in
// another form, naming other bytes, or none fit to send back.
std::optional<KeptList> ReadKeptList(const std::string& appDir);

// Replaces the kept list; false when it could not be (then no pair is left
// that reads as a kept list). The staging folder must exist.
bool WriteKeptList(const std::string& appDir, const KeptList& kept);

// Removes the pair, so the next list request is unconditional.
void ForgetKeptList(const std::string& appDir);

// The validators file's bytes, both ways; the digest in hex.
std::string FormatKeptValidators(std::string_view digestHex, const net::Validators& validators);
struct KeptValidators {
  std::string DigestHex;
  net::Validators Validators;
};
std::optional<KeptValidators> ParseKeptValidators(std::string_view bytes);

}  // namespace vx
