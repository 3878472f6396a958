/*
 * Makes a binary patch as a row of zstd frames, one for each piece of the new file, with the whole
 * old file as the prefix of each. MakePatch chooses between plain frames and frames over
 * x86-filtered copies, and for programs it tries both; MakeFrames does the compressing either way.
 * Patches are appended to the caller's vector, and on failure the vector goes back to the length
 * it had. MakePatchFile adds the file reading and writing around this, and RunMakePatch is the
 * command on top.
 */
#include "publication/patch_maker.h"

#include <algorithm>
#include <memory>
#include <new>

#define ZSTD_STATIC_LINKING_ONLY  // window log above the default limit
#include <zstd.h>

#include "sys/capped_read.h"
#include "sys/files.h"
#include "trust/patch_format.h"
#include "trust/x86_branch_filter.h"

namespace vx::publish {

namespace {

struct ContextFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

PatchResult Problem(PatchMaking outcome, std::string text) { return {outcome, std::move(text), 0, 0}; }

bool Set(ZSTD_CCtx* context, ZSTD_cParameter parameter, int value, std::string& problem) {
  const std::size_t result = ZSTD_CCtx_setParameter(context, parameter, value);
  if (!ZSTD_isError(result)) return true;
  problem = ZSTD_getErrorName(result);
  return false;
}

// Turns a read outcome into a patch outcome. `unreadable` also tells which file was read: only the
// old file has an outcome of its own for being too large, so a new file that is too large counts
// as unreadable.
PatchMaking FromRead(CappedRead read, PatchMaking unreadable) {
  switch (read) {
    case CappedRead::Read:
      return PatchMaking::Made;
    case CappedRead::TooLarge:
      return unreadable == PatchMaking::BaseUnreadable ? PatchMaking::BaseTooLarge : unreadable;
    case CappedRead::NoMemory:
      return PatchMaking::NoMemory;
    case CappedRead::Unreadable:
      return unreadable;
  }
  return unreadable;
}

}  // namespace

bool PatchWorthListing(std::uint64_t patchBytes, std::uint64_t fullBytes, int sharePercent) {
  // patch * 100 < full * share, exactly and without overflow: full is split
  // into hundreds and a remainder below 100.
  const auto share = static_cast<std::uint64_t>(std::clamp(sharePercent, 0, 100));
  // Worked case: full 250 at 50 percent gives whole = 2 * 50 = 100. A patch of 124 leaves over =
  // 24, and 2400 < 50 * 50 = 2500, so it is listed; a patch of 125 gives 2500 < 2500 and is not.
  const std::uint64_t whole = fullBytes / 100 * share;
  if (patchBytes < whole) return true;
  const std::uint64_t over = patchBytes - whole;
  // The test for 100 keeps the product small and loses nothing: the right side is at most 99 * 100
  // = 9900, which an `over` of 100 or more could not get below.
  return over < 100 && over * 100 < fullBytes % 100 * share;
}

int PatchCompressionLevel(std::uint64_t baseBytes, std::uint64_t targetBytes) {
  // Each piece indexes the whole base: the slow, thorough levels are only
  // affordable while the base and the pieces are small.
  const std::uint64_t pieces =
      std::max<std::uint64_t>(1, (targetBytes + kPatchPieceBytes - 1) / kPatchPieceBytes);
  // The base counts once for each piece. A 10 MiB base with a 4 MiB target in one piece makes 14
  // MiB and level 19; were that target cut into two pieces, it would be 24 MiB and level 12.
  const std::uint64_t work = pieces * baseBytes + targetBytes;
  if (work <= 16 * kMiB) return 19;
  if (work <= 64 * kMiB) return 12;
  return 3;
}

namespace {

bool LooksLikeProgram(std::span<const char> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
}

PatchResult MakeFrames(std::span<const char> base, std::span<const char> target, std::vector<char>& patch);

// The note, then the frames between the filtered files.
PatchResult MakeFilteredPatch(std::span<const char> base, std::span<const char> target,
                              std::vector<char>& patch) {
  std::vector<char> filteredBase;
  std::vector<char> filteredTarget;
  try {
    // The filter changes bytes in place, and the spans belong to the caller, so it works on
    // copies.
    filteredBase.assign(base.begin(), base.end());
    filteredTarget.assign(target.begin(), target.end());
  } catch (const std::bad_alloc&) {
    return Problem(PatchMaking::NoMemory, "no memory for the filtered files");
  }
  // Both sides are filtered from the same start position, so that code alike in both files can
  // still be alike afterwards and match in the frames.
  FilterX86Branches(filteredBase, 0);
  FilterX86Branches(filteredTarget, 0);
  const std::size_t start = patch.size();
  try {
    // Magic and note length are each written as four bytes, lowest byte first, whatever the byte
    // order of this machine; the note itself follows.
    for (int shift = 0; shift < 32; shift += 8) patch.push_back(static_cast<char>(kPatchNoteMagic >> shift));
    for (int shift = 0; shift < 32; shift += 8)
      patch.push_back(static_cast<char>(sizeof(kPatchNoteX86) >> shift));
    patch.insert(patch.end(), std::begin(kPatchNoteX86), std::end(kPatchNoteX86));
  } catch (const std::bad_alloc&) {
    patch.resize(start);
    return Problem(PatchMaking::NoMemory, "no memory for the patch");
  }
  PatchResult made = MakeFrames(filteredBase, filteredTarget, patch);
  if (made.Outcome != PatchMaking::Made) {
    patch.resize(start);
    return made;
  }
  // MakeFrames counted its frames alone; the size must also cover the eight header bytes and the
  // note.
  made.PatchBytes = patch.size() - start;
  return made;
}

}  // namespace

PatchResult MakePatch(std::span<const char> base, std::span<const char> target, std::vector<char>& patch,
                      PatchFilter filter) {
  if (base.size() > kPatchBaseCap)
    return Problem(PatchMaking::BaseTooLarge, "the old file is over the patch size cap");
  if (filter == PatchFilter::Plain) return MakeFrames(base, target, patch);
  if (filter == PatchFilter::X86Branches) return MakeFilteredPatch(base, target, patch);
  // One side that does not look like a program is enough to skip the filter.
  if (!LooksLikeProgram(base) || !LooksLikeProgram(target)) return MakeFrames(base, target, patch);
  // A program: the filter usually pays, but not for every machine's code
  // or for data behind an "MZ", so both are made and the smaller kept.
  std::vector<char> plain;
  // Each attempt gets an empty vector of its own, so the sizes compare directly and the caller's
  // `patch` stays untouched until one is chosen.
  std::vector<char> filtered;
  const PatchResult plainMade = MakeFrames(base, target, plain);
  const PatchResult filteredMade = MakeFilteredPatch(base, target, filtered);
  // One attempt may fail without harm as long as the other succeeds; when both fail, the plain
  // one's problem is reported.
  if (plainMade.Outcome != PatchMaking::Made && filteredMade.Outcome != PatchMaking::Made) return plainMade;
  // On equal sizes the plain patch wins, which spares the filtering when it is applied.
  const bool useFiltered = filteredMade.Outcome == PatchMaking::Made &&
                           (plainMade.Outcome != PatchMaking::Made || filtered.size() < plain.size());
  const std::vector<char>& chosen = useFiltered ? filtered : plain;
  try {
    patch.insert(patch.end(), chosen.begin(), chosen.end());
  } catch (const std::bad_alloc&) {
    return Problem(PatchMaking::NoMemory, "no memory for the patch");
  }
  return useFiltered ? filteredMade : plainMade;
}

namespace {

PatchResult MakeFrames(std::span<const char> base, std::span<const char> target, std::vector<char>& patch) {
  if (base.size() > kPatchBaseCap)
    return Problem(PatchMaking::BaseTooLarge, "the old file is over the patch size cap");
  std::unique_ptr<ZSTD_CCtx, ContextFree> context(ZSTD_createCCtx());
  if (!context) return Problem(PatchMaking::NoMemory, "no memory for the compressor");
  std::string problem;
  // The window is sized from the base, because matches can reach back into the prefix only as far
  // as the window allows.
  const auto windowLog = static_cast<int>(PatchWindowLog(base.size()));
  // These parameters stay set on the context, so one setup serves all the frames below.
  if (!Set(context.get(), ZSTD_c_compressionLevel, PatchCompressionLevel(base.size(), target.size()),
           problem) ||
      !Set(context.get(), ZSTD_c_windowLog, windowLog, problem) ||
      !Set(context.get(), ZSTD_c_enableLongDistanceMatching, 1, problem) ||
      !Set(context.get(), ZSTD_c_checksumFlag, 1, problem) ||
      !Set(context.get(), ZSTD_c_contentSizeFlag, 1, problem)) {
    return Problem(PatchMaking::Failed, "zstd: " + problem);
  }
  const std::size_t start = patch.size();
  std::size_t offset = 0;
  // The body runs at least once, so an empty target still yields one frame and not an empty patch.
  do {
    const std::size_t piece = std::min<std::size_t>(target.size() - offset, kPatchPieceBytes);
    const std::size_t bound = ZSTD_compressBound(piece);
    try {
      // Room for the worst case is added at the end, the frame is written into it, and the unused
      // part is cut off again after success. With a bound of 1000 and a frame of 300, the vector
      // ends up 300 longer.
      patch.resize(patch.size() + bound);
    } catch (const std::bad_alloc&) {
      patch.resize(start);
      return Problem(PatchMaking::NoMemory, "no memory for the patch");
    }
    // A prefix serves one frame: every piece references the base again.
    std::size_t result = ZSTD_CCtx_refPrefix(context.get(), base.data(), base.size());
    if (!ZSTD_isError(result)) {
      result = ZSTD_compress2(context.get(), patch.data() + patch.size() - bound, bound,
                              target.data() + offset, piece);
    }
    if (ZSTD_isError(result)) {
      patch.resize(start);
      return Problem(PatchMaking::Failed, std::string("zstd: ") + ZSTD_getErrorName(result));
    }
    patch.resize(patch.size() - bound + result);
    offset += piece;
  } while (offset < target.size());
  return {PatchMaking::Made, "", patch.size() - start, target.size()};
}

}  // namespace

PatchResult MakePatchFile(const std::string& basePath, const std::string& targetPath,
                          const std::string& patchPath) {
  std::vector<char> base;
  std::vector<char> target;
  if (const PatchMaking read =
          FromRead(ReadFileWithin(basePath, kPatchBaseCap, base), PatchMaking::BaseUnreadable);
      read != PatchMaking::Made) {
    return Problem(read, read == PatchMaking::BaseTooLarge ? "the old file is over the patch size cap"
                                                           : "cannot read " + basePath);
  }
  // The cap holds for the old file only; the new one is read at any size.
  if (const PatchMaking read =
          FromRead(ReadFileWithin(targetPath, SIZE_MAX, target), PatchMaking::TargetUnreadable);
      read != PatchMaking::Made) {
    return Problem(read, "cannot read " + targetPath);
  }
  std::vector<char> patch;
  PatchResult made = MakePatch(base, target, patch);
  if (made.Outcome != PatchMaking::Made) return made;
  OutputFile file;
  // Close is part of the test, since a write error may show up only there.
  if (!file.Open(patchPath) || !file.Write(patch.data(), patch.size()) || !file.Close()) {
    DeleteFileIfPresent(patchPath);
    return Problem(PatchMaking::WriteFailed, "cannot write " + patchPath);
  }
  return made;
}

int RunMakePatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3) {
    err << "usage: vxpublish make-patch OLDFILE NEWFILE PATCHFILE\n";
    return 2;
  }
  const PatchResult made = MakePatchFile(args[0], args[1], args[2]);
  if (made.Outcome != PatchMaking::Made) {
    err << "vxpublish: " << made.Text << "\n";
    return 1;
  }
  // A patch too large to list is still written and still ends in 0; 1 means that none was made, 2
  // a wrong number of arguments.
  out << "patch " << made.PatchBytes << " bytes for " << made.TargetBytes << " bytes ("
      << (PatchWorthListing(made.PatchBytes, made.TargetBytes) ? "listed"
                                                               : "not listed: the full object is cheaper")
      << ")\n";
  return 0;
}

}  // namespace vx::publish
