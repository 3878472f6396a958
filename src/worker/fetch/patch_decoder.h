#pragma once
// Rebuilds a file from a binary patch (see trust/patch_format.h) and the
// desk's copy of its base, while the patch arrives: a BodySink that takes
// the patch in pieces of any size and passes the rebuilt bytes on to
// another sink in order, holding at most one piece of output.
//
// A patch that opens with the filter's note (trust/patch_format.h) is
// decoded against a filtered copy of the base, and what it rebuilds is
// unfiltered before it is passed on: such a patch costs a second buffer the
// size of the base.
//
// The decoder checks the patch's own framing: frame headers, zstd's
// checksum of every piece, the window, and the total against the size the
// caller expects. It cannot know whether the base was the one the patch was
// made for: a patch applied to another base may decode cleanly into wrong
// bytes. The caller compares the result's SHA-256 with the one it expects,
// as for any fetched file, and falls back to the full file on any error.
//
// Write() returns false from the first error on (the caller then stops
// feeding it); Finish() after the last piece says whether the result is
// complete. Neither throws. The fetch hands it only a patch whose size and
// SHA-256 it has checked against the signed list
// (worker/fetch/patch_part.h); the decoder still takes any bytes safely.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "sys/mapped_file.h"

struct ZSTD_DCtx_s;

namespace vx {

enum class PatchError {
  None,
  BaseTooLarge,         // the base is over kPatchBaseCap: fetch the file whole
  BaseUnreadable,       // the local copy could not be read
  NoMemory,             // the base or the decoder's buffers could not be had
  Damaged,              // not a patch of this format, or its bytes are corrupt or cut short
  WindowTooLarge,       // a frame asks for more history than the base and one piece
  OverExpectedSize,     // the patch rebuilds more bytes than expected
  ShortOfExpectedSize,  // the patch ended with fewer bytes than expected
  OutputRefused,        // the receiving sink refused a write (disk full, cancel)
};

std::string to_string(PatchError error);

// The local copy as a patch base, within kPatchBaseCap: mapped, not read,
// since the decoder may refer to any of its bytes and a copy would cost a
// fresh buffer the size of the file.
struct PatchBase {
  PatchError Error = PatchError::None;
  MappedFile Bytes;
};
PatchBase LoadPatchBase(const std::string& path);

// The decoding step as the fetch sees it: patch bytes in, the rebuilt
// file's bytes out to the sink it was made with, and a verdict at the end.
// The fetch takes it from a factory, so a test can stand in for it.
class PatchDecoding : public net::BodySink {
 public:
  // After the last piece of the patch: None when the result is complete.
  virtual PatchError Finish() = 0;
};
using PatchDecoderFactory = std::function<std::unique_ptr<PatchDecoding>(
    std::span<const char> base, std::uint64_t expectedSize, net::BodySink& output)>;
// The real decoder below, as a factory makes it.
std::unique_ptr<PatchDecoding> MakePatchDecoder(std::span<const char> base, std::uint64_t expectedSize,
                                                net::BodySink& output);

class PatchDecoder final : public PatchDecoding {
 public:
  // `base` must stay alive and unchanged while the decoder runs; it must
  // be at most kPatchBaseCap (a larger one fails at once with BaseTooLarge).
  // `expectedSize` is the size of the file the patch rebuilds.
  PatchDecoder(std::span<const char> base, std::uint64_t expectedSize, net::BodySink& output);
  ~PatchDecoder() override;
  PatchDecoder(const PatchDecoder&) = delete;
  PatchDecoder& operator=(const PatchDecoder&) = delete;

  bool Write(const char* data, std::size_t size) override;
  // After the last piece of the patch: None when exactly `expectedSize`
  // bytes were rebuilt from whole, intact frames.
  PatchError Finish() override;

  PatchError Error() const { return error_; }
  std::uint64_t OutputBytes() const { return written_; }

 private:
  bool TakeHeaderBytes(const char*& data, std::size_t& size);
  bool StartNote(std::uint64_t contentSize);
  bool TakeNote();
  bool StartFrame();
  bool HandOn(std::size_t end);
  bool DecodeFrameBytes(const char*& data, std::size_t& size);
  bool Fail(PatchError error);

  struct ContextFree {
    void operator()(ZSTD_DCtx_s* context) const;
  };
  std::unique_ptr<ZSTD_DCtx_s, ContextFree> context_;
  std::span<const char> base_;
  std::vector<char> filteredBase_;  // the base through the filter, for a filtered patch
  std::uint64_t expected_;
  net::BodySink& output_;
  std::vector<char> outBuffer_;
  std::string header_;          // the frame header (or note) read so far, while between frames
  std::size_t headerNeed_ = 0;  // bytes the header needs, as far as known
  bool inFrame_ = false;
  bool sawFrame_ = false;
  bool readingNote_ = false;
  bool filtered_ = false;
  std::size_t carry_ = 0;       // rebuilt bytes at outBuffer_'s front not yet unfiltered
  std::uint64_t handedOn_ = 0;  // bytes passed to the output
  std::uint64_t written_ = 0;   // bytes rebuilt
  PatchError error_ = PatchError::None;
};

}  // namespace vx
