#pragma once
// The words of vxpublish check: what a server gave for one request and what
// the check makes of it, one line each, so an admin can read a whole folder
// at a glance and grep for "FAULT".
//
//   list  vxupdate.manifest: 200, 1234 bytes, coding identity, Cache-Control "no-cache", ETag "..."
//         signature valid, scope "sales" (desk "sales"), sequence 20250301093000,
//         expires 2025-03-31T09:30:00Z (29 days 23 h left)
//   ok    sales.exe: 200, 1843200 bytes, SHA-256 3a7bd3e2... as listed, coding identity, no redirect,
//         Range bytes, Cache-Control "public, max-age=31536000, immutable"
//   FAULT lib.dll: 404 Not Found
#include <cstdint>
#include <string>
#include <vector>

#include "sys/file_time.h"

namespace vx::publish {

// What one GET brought back, as far as it came.
struct ServedFacts {
  int Status = 0;               // 0 when no reply head arrived
  std::string Failure;          // the client's words for a failed request; "" when it succeeded
  std::int64_t Bytes = 0;       // body bytes received
  std::string Sha256Hex;        // of the bytes received, when the body was complete
  std::string ContentEncoding;  // "" when none
  std::string Location;         // a redirection's target, "" when none
  std::string AcceptRanges;     // "" when not announced
  std::string CacheControl;     // "" when none
  std::string ETag;             // "" when none
};

// One checked object: its line's path, what was served, and the verdict.
struct ObjectCheck {
  std::string Path;
  std::string Url;
  ServedFacts Served;
  std::vector<std::string> Faults;    // each a reason a desk refuses it
  std::vector<std::string> Warnings;  // worth knowing, refused by no desk
};

// "200, 1843200 bytes, coding identity, ..." (no SHA-256: the caller adds it
// where it means something).
std::string DescribeServed(const ServedFacts& served, bool withDigest);

// The object's line ("ok", "warn" or "FAULT" first), then one indented line
// per fault and warning; each ends with a line end.
std::string FormatObjectCheck(const ObjectCheck& check);

// `text` with every line's control bytes shown as escapes (sys/visible_text.h),
// its line ends kept.
std::string VisibleLines(const std::string& text);

// How long until `expires`: "29 days 23 h", "5 h 12 min", or "expired 2 days ago".
std::string TimeLeftText(FileTime nowUtc, FileTime expires);

}  // namespace vx::publish
