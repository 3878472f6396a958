#pragma once
// A body checked against its line in the signed list: counted and hashed as
// served (net/hashing_sink.h) on its way to the next sink, and at the end
// held to the line's size and SHA-256.
#include <optional>

#include "net/hashing_sink.h"
#include "trust/manifest.h"
#include "trust/sha256.h"

namespace vx {

using ListedBytes = net::HashingSink<Sha256>;

// Whether the bytes passed so far are exactly those `line` lists; once per sink.
inline bool SinkMatchesLine(ListedBytes& sink, const ManifestEntry& line) {
  const std::optional<Sha256Digest> digest = sink.Finish();
  return sink.Bytes() == line.Size && digest && *digest == line.Digest;
}

}  // namespace vx
