#pragma once
// A patch received whole into its part file (paths::PatchPart, beside the
// partial file) before any byte of it goes further: the patch comes from a
// mirror, a proxy or a cache, and only its size and SHA-256 in the signed
// list say whether it is the one published. The transfer is held to the
// listed size (a longer body is refused at its first byte over it) and the
// bytes are hashed as they are written; only a patch of exactly the listed
// size and SHA-256 is ever read back, in pieces, so memory stays flat
// whatever its size.
//
// The part file is open for writing, shared for reading only, from the
// transfer to the end of the read, so no other program rewrites it between
// the check and the decoding. It is closed and deleted when its owner goes,
// whatever happened; one a killed run left is cleared by the next start
// (it ends in the partial suffix).
#include <cstdint>
#include <string>
#include <utility>

#include "net/http_client.h"
#include "sys/files.h"
#include "trust/manifest.h"

namespace vx {

enum class PatchReceipt {
  Checked,       // exactly the listed bytes: it may be read back
  NotStored,     // the part file could not be made or written
  NotFetched,    // the transfer failed (the reply says why)
  SizeMismatch,  // a body of another length than listed
  HashMismatch,  // the listed length, other bytes
};

class PatchPart {
 public:
  explicit PatchPart(std::string path) : path_(std::move(path)) {}
  ~PatchPart();
  PatchPart(const PatchPart&) = delete;
  PatchPart& operator=(const PatchPart&) = delete;

  // GET of `url` into the part file, held to `patch`'s size and checked
  // against its SHA-256; `reply` is the transfer's result. Once per part.
  PatchReceipt Receive(net::HttpClient& http, const std::string& url, const ManifestPatch& patch,
                       net::HttpResult& reply);
  // Hands the checked patch to `sink` in pieces, in order, until the sink
  // refuses one. False when nothing was checked or a read failed.
  bool ReadInto(net::BodySink& sink) const;

 private:
  std::string path_;
  OutputFile file_;
  std::int64_t checkedSize_ = -1;  // the size read back; -1 until checked
};

}  // namespace vx
