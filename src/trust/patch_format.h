#pragma once
// The shape of a binary patch on the server, shared by the desk's decoder
// (worker/patch_decoder.h) and vxpublish's maker. A patch rebuilds one file
// (the target) from a copy of another (the base) that the desk already has:
//   - a sequence of zstd frames, each rebuilding the next piece of the
//     target, of at most kPatchPieceBytes; every frame names its content
//     size and carries zstd's checksum of it, and references the whole base
//     as its prefix ("patch from": the base stands right before the piece's
//     output in the frame's window);
//   - the frame window covers base + one piece (PatchWindowLog), so the
//     decoder holds the base and one piece in memory, never the whole target.
// Pieces bound the decoder's memory; their cost is that a piece cannot copy
// from an earlier piece of the target, which for a patch (nearly all
// matches are in the base) is small.
//
// A patch made through a filter (trust/x86_branch_filter.h) starts with a
// note saying so: a zstd skippable frame of magic kPatchNoteMagic holding
// the four bytes kPatchNoteX86. Its frames then rebuild the filtered target
// from the filtered base; the desk filters its base, and unfilters the
// result. A patch without the note is made from the plain files, as every
// patch made before the filter was. A desk that predates the note refuses
// such a patch as damaged and fetches the whole file.
#include <cstddef>
#include <cstdint>

namespace vx {

inline constexpr std::uint64_t kMiB = 1024 * 1024;

// The largest base a patch may use. The shipped build is a 32-bit process:
// the base must be one contiguous block of its 2 GiB address space, beside
// the program and a few MiB of decoder state, and zstd's 32-bit decoder
// caps the window (base + piece) at 1 GiB. 512 MiB leaves room for both.
// Larger files always travel whole.
inline constexpr std::uint64_t kPatchBaseCap = 512 * kMiB;

// The target bytes one frame rebuilds at most; also the decoder's output
// window, so it bounds the memory a patch needs beyond its base.
inline constexpr std::uint64_t kPatchPieceBytes = 8 * kMiB;

// The note of a filtered patch: a skippable frame's magic, and its content.
inline constexpr std::uint32_t kPatchNoteMagic = 0x184D2A5E;
inline constexpr char kPatchNoteX86[4] = {'V', 'X', 'F', '1'};
inline constexpr std::size_t kPatchNoteBytes = 8 + sizeof(kPatchNoteX86);

// The zstd window log a patch of a base of `baseSize` bytes uses: the
// smallest power of two that holds the base and one piece (at least 2^20).
inline unsigned PatchWindowLog(std::uint64_t baseSize) {
  const std::uint64_t need = baseSize + kPatchPieceBytes;
  unsigned log = 20;
  while (log < 63 && (std::uint64_t{1} << log) < need) ++log;
  return log;
}

}  // namespace vx
