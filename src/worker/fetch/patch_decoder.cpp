#include "worker/fetch/patch_decoder.h"

#include <algorithm>
#include <cstring>

#define ZSTD_STATIC_LINKING_ONLY  // frame headers and window limits
#include <zstd.h>
#include <zstd_errors.h>

#include "trust/patch_format.h"
#include "trust/x86_branch_filter.h"

namespace vx {

namespace {

// Output is handed on in steps of this size; the decoder's own window
// holds the piece being rebuilt.
constexpr std::size_t kOutputStep = 256 * 1024;

PatchError FromZstd(std::size_t code) {
  switch (ZSTD_getErrorCode(code)) {
    case ZSTD_error_frameParameter_windowTooLarge:
      return PatchError::WindowTooLarge;
    case ZSTD_error_memory_allocation:
      return PatchError::NoMemory;
    default:
      return PatchError::Damaged;
  }
}

}  // namespace

std::string to_string(PatchError error) {
  switch (error) {
    case PatchError::None:
      return "none";
    case PatchError::BaseTooLarge:
      return "local copy over the patch size cap";
    case PatchError::BaseUnreadable:
      return "local copy unreadable";
    case PatchError::NoMemory:
      return "out of memory";
    case PatchError::Damaged:
      return "damaged patch";
    case PatchError::WindowTooLarge:
      return "patch window too large";
    case PatchError::OverExpectedSize:
      return "patch result over the expected size";
    case PatchError::ShortOfExpectedSize:
      return "patch result short of the expected size";
    case PatchError::OutputRefused:
      return "patch result not accepted";
  }
  return "unknown";
}

PatchBase LoadPatchBase(const std::string& path) {
  PatchBase base;
  switch (MapFileWithin(path, kPatchBaseCap, base.Bytes)) {
    case CappedRead::Read:
      break;
    case CappedRead::TooLarge:
      base.Error = PatchError::BaseTooLarge;
      break;
    case CappedRead::NoMemory:
      base.Error = PatchError::NoMemory;
      break;
    case CappedRead::Unreadable:
      base.Error = PatchError::BaseUnreadable;
      break;
  }
  return base;
}

std::unique_ptr<PatchDecoding> MakePatchDecoder(std::span<const char> base, std::uint64_t expectedSize,
                                                net::BodySink& output) {
  return std::make_unique<PatchDecoder>(base, expectedSize, output);
}

void PatchDecoder::ContextFree::operator()(ZSTD_DCtx_s* context) const { ZSTD_freeDCtx(context); }

PatchDecoder::PatchDecoder(std::span<const char> base, std::uint64_t expectedSize, net::BodySink& output)
    : base_(base), expected_(expectedSize), output_(output) {
  if (base.size() > kPatchBaseCap) {
    error_ = PatchError::BaseTooLarge;
    return;
  }
  context_.reset(ZSTD_createDCtx());
  if (!context_) {
    error_ = PatchError::NoMemory;
    return;
  }
  // History beyond the base and one piece is never needed: a frame that
  // asks for more is refused before its window is allocated.
  const auto windowLog = static_cast<int>(PatchWindowLog(base.size()));
  if (ZSTD_isError(ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, windowLog))) {
    error_ = PatchError::BaseTooLarge;
    return;
  }
  try {
    outBuffer_.resize(kOutputStep);
  } catch (const std::bad_alloc&) {
    error_ = PatchError::NoMemory;
  }
}

PatchDecoder::~PatchDecoder() = default;

bool PatchDecoder::Fail(PatchError error) {
  error_ = error;
  return false;
}

bool PatchDecoder::Write(const char* data, std::size_t size) {
  if (error_ != PatchError::None) return false;
  while (size > 0) {
    const bool ok = inFrame_ ? DecodeFrameBytes(data, size) : TakeHeaderBytes(data, size);
    if (!ok) return false;
  }
  return true;
}

// Between frames: gathers the next frame header, exactly its bytes, and
// starts the frame once it is whole. zstd tells how long the header is from
// its first bytes.
bool PatchDecoder::TakeHeaderBytes(const char*& data, std::size_t& size) {
  if (headerNeed_ == 0) headerNeed_ = ZSTD_FRAMEHEADERSIZE_PREFIX(ZSTD_f_zstd1);
  while (size > 0) {
    const std::size_t take = std::min(size, headerNeed_ - header_.size());
    header_.append(data, take);
    data += take;
    size -= take;
    if (header_.size() < headerNeed_) return true;
    if (readingNote_) return TakeNote();
    ZSTD_frameHeader frame{};
    const std::size_t need = ZSTD_getFrameHeader(&frame, header_.data(), header_.size());
    if (ZSTD_isError(need)) return Fail(PatchError::Damaged);
    if (need == 0) {
      if (frame.frameType != ZSTD_skippableFrame) return StartFrame();
      if (!StartNote(frame.frameContentSize)) return false;
      continue;
    }
    if (need <= header_.size()) return Fail(PatchError::Damaged);
    headerNeed_ = need;
  }
  return true;
}

// A skippable frame: only the filter's note, once, before the first frame.
bool PatchDecoder::StartNote(std::uint64_t contentSize) {
  std::uint32_t magic = 0;
  for (int i = 3; i >= 0; --i)
    magic = magic << 8 | static_cast<unsigned char>(header_[static_cast<std::size_t>(i)]);
  if (sawFrame_ || filtered_ || magic != kPatchNoteMagic || contentSize != sizeof(kPatchNoteX86))
    return Fail(PatchError::Damaged);
  readingNote_ = true;
  headerNeed_ = kPatchNoteBytes;
  return true;
}

bool PatchDecoder::TakeNote() {
  if (header_.compare(header_.size() - sizeof(kPatchNoteX86), sizeof(kPatchNoteX86), kPatchNoteX86,
                      sizeof(kPatchNoteX86)) != 0) {
    return Fail(PatchError::Damaged);  // a filter this desk does not know
  }
  try {
    filteredBase_.assign(base_.begin(), base_.end());
  } catch (const std::bad_alloc&) {
    return Fail(PatchError::NoMemory);
  }
  FilterX86Branches(filteredBase_, 0);
  base_ = filteredBase_;
  filtered_ = true;
  readingNote_ = false;
  header_.clear();
  headerNeed_ = 0;
  return true;
}

bool PatchDecoder::StartFrame() {
  ZSTD_frameHeader frame{};
  ZSTD_getFrameHeader(&frame, header_.data(), header_.size());
  // Only this format's frames: no skippable frames, no dictionary ids, a
  // stated size of at most one piece, and a checksum.
  if (frame.frameType != ZSTD_frame || frame.dictID != 0 || !frame.checksumFlag ||
      frame.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN || frame.frameContentSize > kPatchPieceBytes) {
    return Fail(PatchError::Damaged);
  }
  if (frame.windowSize > (std::uint64_t{1} << PatchWindowLog(base_.size())))
    return Fail(PatchError::WindowTooLarge);
  if (frame.frameContentSize > expected_ - written_) return Fail(PatchError::OverExpectedSize);
  sawFrame_ = true;
  // The prefix serves one frame only: every frame references it again.
  const std::size_t referenced = ZSTD_DCtx_refPrefix(context_.get(), base_.data(), base_.size());
  if (ZSTD_isError(referenced)) return Fail(FromZstd(referenced));
  inFrame_ = true;
  const char* headerData = header_.data();
  std::size_t headerSize = header_.size();
  const bool ok = DecodeFrameBytes(headerData, headerSize);
  header_.clear();
  headerNeed_ = 0;
  return ok;
}

bool PatchDecoder::DecodeFrameBytes(const char*& data, std::size_t& size) {
  ZSTD_inBuffer in{data, size, 0};
  for (;;) {
    // Bytes still to be unfiltered stay at the front, before the new ones.
    ZSTD_outBuffer out{outBuffer_.data(), outBuffer_.size(), carry_};
    const std::size_t hint = ZSTD_decompressStream(context_.get(), &out, &in);
    if (ZSTD_isError(hint)) return Fail(FromZstd(hint));
    if (out.pos > carry_) {
      if (out.pos - carry_ > expected_ - written_) return Fail(PatchError::OverExpectedSize);
      written_ += out.pos - carry_;
      if (!HandOn(out.pos)) return false;
    }
    if (hint == 0) {
      inFrame_ = false;  // the rest of the input, if any, starts the next frame
      break;
    }
    if (in.pos == in.size && out.pos < out.size) break;  // all taken, all handed on
  }
  data += in.pos;
  size -= in.pos;
  return true;
}

// Passes on outBuffer_[0, end), unfiltered, but for bytes whose unfiltering
// waits for the next ones: those move to the front.
bool PatchDecoder::HandOn(std::size_t end) {
  const std::size_t ready = filtered_ ? UnfilterX86Branches({outBuffer_.data(), end}, handedOn_) : end;
  if (ready > 0 && !output_.Write(outBuffer_.data(), ready)) return Fail(PatchError::OutputRefused);
  handedOn_ += ready;
  carry_ = end - ready;
  std::memmove(outBuffer_.data(), outBuffer_.data() + ready, carry_);
  return true;
}

PatchError PatchDecoder::Finish() {
  if (error_ != PatchError::None) return error_;
  if (inFrame_ || !header_.empty()) return error_ = PatchError::Damaged;  // cut short
  if (written_ < expected_) return error_ = PatchError::ShortOfExpectedSize;
  // At the file's end an opcode without a whole operand stays as it is.
  if (carry_ > 0 && !output_.Write(outBuffer_.data(), carry_)) return error_ = PatchError::OutputRefused;
  handedOn_ += carry_;
  carry_ = 0;
  return PatchError::None;
}

}  // namespace vx
