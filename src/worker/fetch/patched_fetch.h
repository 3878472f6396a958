#pragma once
// Fetching a listed file as a patch against the desk's own copy: the patch
// object (objects/<its SHA-256>) is received whole into its part file and
// checked against the size and SHA-256 the list gives it
// (worker/fetch/patch_part.h); only then is it decoded, read back in
// pieces, with the copy as its base, into the partial file, and the
// result's bytes must be the file's line, as for any fetched file. No byte
// of a patch that is not the listed one reaches the decoder.
//
// Patches only ever save bytes: whatever goes wrong (no patch for this
// copy, the patch missing on the server, damaged, or rebuilding other
// bytes) leaves the partial file empty and open, says so in the run log,
// and the caller fetches the full object in the same run. The user sees
// nothing of it. A cancel does not stop a running transfer here either.
#include <cstdint>
#include <string>

#include "core/run_settings.h"
#include "net/http_client.h"
#include "sys/files.h"
#include "trust/manifest.h"
#include "trust/patch_format.h"
#include "worker/fetch/patch_decoder.h"

namespace vx {

enum class PatchedFetch {
  Applied,     // the partial file holds the line's bytes
  NotTried,    // no patch fits (text mode, none listed, another base, ...)
  FellBack,    // a patch was tried and failed; the partial file is empty again
  FileFailed,  // the partial file could not be emptied again: the transfer fails
};

struct PatchedFetchRequest {
  const RunSettings& Settings;
  const std::string& Name;    // the entry's name, the local copy below AppDir
  const ManifestEntry& Line;  // its line in a format-2 list
  bool TextMode = false;
  std::uint64_t BaseCap = kPatchBaseCap;
  std::string Server = {};  // the server folder to ask; BaseURL when empty
  // The local copy's SHA-256 when the run has hashed it already.
  const Sha256Digest* LocalCopyDigest = nullptr;
  // What decodes the checked patch; the real decoder when empty.
  PatchDecoderFactory Decoder = {};
};

// `file` is open on `partialPath` and empty; it stays open for the caller.
// The patch's part file is paths::PatchPart(partialPath), gone on return.
PatchedFetch FetchByPatch(const PatchedFetchRequest& request, net::HttpClient& http, OutputFile& file,
                          const std::string& partialPath);

}  // namespace vx
