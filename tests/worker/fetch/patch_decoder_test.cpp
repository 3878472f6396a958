// The patch decoder against patches made by vxpublish's maker: files rebuilt
// from real files in a temporary folder, patches fed in awkward pieces, and
// every way a patch can be wrong for the copy it meets.
#include "worker/fetch/patch_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "publication/patch_maker.h"
#include "support/string_sink.h"
#include "support/temp_folder.h"
#include "sys/files.h"
#include "trust/patch_format.h"
#include "trust/sha256.h"
#include "worker/fetch/file_sink.h"

namespace vx {
namespace {

using Bytes = std::vector<char>;

// Incompressible bytes: a patch can only be small by finding them in its base.
Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// `base` with `count` runs of `run` new bytes written over it, spread evenly.
Bytes ChangedCopy(const Bytes& base, int count, std::size_t run, unsigned seed) {
  Bytes target = base;
  const Bytes fresh = RandomBytes(run * count, seed);
  for (int i = 0; i < count; ++i) {
    const std::size_t at = (target.size() / count) * i + target.size() / (2 * count);
    std::copy_n(fresh.begin() + run * i, std::min(run, target.size() - at), target.begin() + at);
  }
  return target;
}

Bytes Patch(const Bytes& base, const Bytes& target) {
  Bytes patch;
  const publish::PatchResult made = publish::MakePatch(base, target, patch);
  EXPECT_EQ(made.Outcome, publish::PatchMaking::Made) << made.Text;
  return patch;
}

struct Decoded {
  PatchError Error = PatchError::None;
  bool WritesAccepted = true;  // every Write returned true
  std::string Output;
};

// Feeds `patch` in pieces of `piece` bytes (0: all at once).
Decoded Decode(const Bytes& base, const Bytes& patch, std::uint64_t expected, std::size_t piece = 0) {
  test::StringSink sink;
  PatchDecoder decoder(base, expected, sink);
  Decoded result;
  const std::size_t step = piece == 0 ? std::max<std::size_t>(patch.size(), 1) : piece;
  for (std::size_t at = 0; at < patch.size() && result.WritesAccepted; at += step) {
    result.WritesAccepted = decoder.Write(patch.data() + at, std::min(step, patch.size() - at));
  }
  result.Error = decoder.Finish();
  result.Output = std::move(sink.data);
  EXPECT_EQ(decoder.OutputBytes(), result.Output.size());
  return result;
}

std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One MiB of base: patches are made at zstd's thorough levels in well under
// a second, which keeps the suite quick under Wine.
const Bytes& Base() {
  static const Bytes base = RandomBytes(1 << 20, 1);
  return base;
}

struct RoundTripCase {
  const char* name;
  Bytes base;
  Bytes target;
};

std::vector<RoundTripCase> RoundTripCases() {
  const Bytes& base = Base();
  Bytes inserted = base;
  const Bytes fresh = RandomBytes(5000, 2);
  inserted.insert(inserted.begin() + 300000, fresh.begin(), fresh.end());
  Bytes cut = base;
  cut.erase(cut.begin() + 100000, cut.begin() + 160000);
  Bytes moved(base.begin() + 600000, base.end());
  moved.insert(moved.end(), base.begin(), base.begin() + 600000);
  // Over one piece: the target takes two frames, each referring to the base.
  Bytes long_target = base;
  for (int i = 0; i < 8; ++i) long_target.insert(long_target.end(), base.begin(), base.end());
  long_target[long_target.size() - 7] ^= 0x5A;
  return {
      {"changed_in_ten_places", base, ChangedCopy(base, 10, 1000, 3)},
      {"bytes_inserted", base, inserted},
      {"bytes_cut", base, cut},
      {"halves_swapped", base, moved},
      {"identical", base, base},
      {"emptied", base, {}},
      {"from_empty_base", {}, RandomBytes(3000, 4)},
      {"over_one_piece", base, long_target},
  };
}

TEST(PatchRoundTrip, RebuildsTheTargetWhateverThePiecesOfThePatch) {
  for (const RoundTripCase& c : RoundTripCases()) {
    SCOPED_TRACE(c.name);
    const Bytes patch = Patch(c.base, c.target);
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4093}}) {
      // Byte by byte only where the patch is small.
      if (piece == 1 && patch.size() > 64 * 1024) continue;
      SCOPED_TRACE("piece " + std::to_string(piece));
      const Decoded decoded = Decode(c.base, patch, c.target.size(), piece);
      EXPECT_EQ(decoded.Error, PatchError::None) << to_string(decoded.Error);
      EXPECT_TRUE(decoded.WritesAccepted);
      EXPECT_TRUE(decoded.Output == AsString(c.target));
    }
  }
}

TEST(PatchRoundTrip, SmallWhenTheTargetMostlyRepeatsTheBase) {
  const Bytes target = ChangedCopy(Base(), 10, 1000, 3);
  const Bytes patch = Patch(Base(), target);
  // 10,000 new bytes cannot shrink; the rest is references into the base.
  EXPECT_LT(patch.size(), 12000u);
  EXPECT_GT(patch.size(), 10000u);
}

TEST(PatchRoundTrip, RealFilesFromMakerToDecoderIntoAFile) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const Bytes target = ChangedCopy(Base(), 4, 2000, 5);
  ASSERT_TRUE(WriteWholeFile(folder / "old.dll", AsString(Base())));
  ASSERT_TRUE(WriteWholeFile(folder / "new.dll", AsString(target)));
  const publish::PatchResult made =
      publish::MakePatchFile(folder / "old.dll", folder / "new.dll", folder / "old-to-new.patch");
  ASSERT_EQ(made.Outcome, publish::PatchMaking::Made) << made.Text;
  EXPECT_EQ(made.TargetBytes, target.size());
  const auto patch = ReadWholeFile(folder / "old-to-new.patch");
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->size(), made.PatchBytes);

  const PatchBase base = LoadPatchBase(folder / "old.dll");
  ASSERT_EQ(base.Error, PatchError::None);
  OutputFile output;
  ASSERT_TRUE(output.Open(folder / "rebuilt.dll"));
  FileSink sink(output);
  PatchDecoder decoder(base.Bytes, target.size(), sink);
  for (std::size_t at = 0; at < patch->size(); at += 1500) {
    ASSERT_TRUE(decoder.Write(patch->data() + at, std::min<std::size_t>(1500, patch->size() - at)));
  }
  EXPECT_EQ(decoder.Finish(), PatchError::None);
  ASSERT_TRUE(output.Close());
  const auto rebuilt = ReadWholeFile(folder / "rebuilt.dll");
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(Sha256Of(*rebuilt), Sha256Of(AsString(target)));
}

// A program-like file: random instruction bytes between calls (E8 rel32),
// most of them to a few hundred functions near the start, as calls into the
// runtime are. `grown` is the next build: code inserted at a tenth and at
// half of the file moves everything after it, and every call from there to
// the start changes its relative operand.
Bytes Program(bool grown) {
  std::mt19937 random(11);
  constexpr std::size_t kItems = 15000;
  std::vector<std::size_t> fillers(kItems);
  std::vector<std::size_t> callees(kItems);
  for (std::size_t i = 0; i < kItems; ++i) {
    fillers[i] = 1 + random() % 30;
    callees[i] = random() % 5 < 4 ? random() % 400 : random() % kItems;
  }
  std::vector<std::size_t> start(kItems);
  std::size_t position = 2;
  for (std::size_t i = 0; i < kItems; ++i) {
    if (grown && (i == kItems / 10 || i == kItems / 2)) position += 64;
    start[i] = position;
    position += fillers[i] + 5;
  }
  Bytes bytes(position, '\x90');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  std::mt19937 filler(12);
  for (std::size_t i = 0; i < kItems; ++i) {
    std::size_t at = start[i];
    for (std::size_t k = 0; k < fillers[i]; ++k) bytes[at++] = static_cast<char>(filler() % 0xE0);
    const auto rel = static_cast<std::uint32_t>(start[callees[i]] - (at + 5));
    bytes[at] = '\xE8';
    for (int k = 0; k < 4; ++k) bytes[at + 1 + k] = static_cast<char>(rel >> (8 * k));
  }
  return bytes;
}

Bytes PatchWith(const Bytes& base, const Bytes& target, publish::PatchFilter filter) {
  Bytes patch;
  const publish::PatchResult made = publish::MakePatch(base, target, patch, filter);
  EXPECT_EQ(made.Outcome, publish::PatchMaking::Made) << made.Text;
  EXPECT_EQ(made.PatchBytes, patch.size());
  return patch;
}

bool StartsWithNote(const Bytes& patch) {
  return patch.size() >= kPatchNoteBytes &&
         static_cast<unsigned char>(patch[0]) == (kPatchNoteMagic & 0xFF) &&
         std::equal(std::begin(kPatchNoteX86), std::end(kPatchNoteX86), patch.begin() + 8);
}

TEST(FilteredPatch, RebuildsTheTargetWhateverThePiecesOfThePatch) {
  // The plain cases whose shape matters to the filter's carry between
  // pieces and frames, and a program.
  std::vector<RoundTripCase> cases;
  for (RoundTripCase& c : RoundTripCases()) {
    const std::string name = c.name;
    if (name == "over_one_piece" || name == "emptied" || name == "from_empty_base" ||
        name == "bytes_inserted")
      cases.push_back(std::move(c));
  }
  cases.push_back({"program_grown", Program(false), Program(true)});
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes patch = PatchWith(c.base, c.target, publish::PatchFilter::X86Branches);
    EXPECT_TRUE(StartsWithNote(patch));
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4093}}) {
      if (piece == 1 && patch.size() > 64 * 1024) continue;
      SCOPED_TRACE("piece " + std::to_string(piece));
      const Decoded decoded = Decode(c.base, patch, c.target.size(), piece);
      EXPECT_EQ(decoded.Error, PatchError::None) << to_string(decoded.Error);
      EXPECT_TRUE(decoded.Output == AsString(c.target));
    }
  }
}

TEST(FilteredPatch, AProgramWhoseCodeMovedPatchesSmallerAndTheMakerChoosesIt) {
  const Bytes base = Program(false);
  const Bytes target = Program(true);
  const Bytes plain = PatchWith(base, target, publish::PatchFilter::Plain);
  const Bytes filtered = PatchWith(base, target, publish::PatchFilter::X86Branches);
  EXPECT_LT(filtered.size() * 2, plain.size())
      << "plain " << plain.size() << ", filtered " << filtered.size();
  const Bytes chosen = Patch(base, target);
  EXPECT_EQ(chosen, filtered);
  // Files that are not programs are never filtered.
  const Bytes data = Patch(Base(), ChangedCopy(Base(), 10, 1000, 3));
  EXPECT_FALSE(StartsWithNote(data));
  const Decoded decoded = Decode(base, chosen, target.size(), 4093);
  EXPECT_EQ(decoded.Error, PatchError::None) << to_string(decoded.Error);
  EXPECT_TRUE(decoded.Output == AsString(target));
}

TEST(FilteredPatch, NoteOnlyOnceAndOnlyFirst) {
  const Bytes target = ChangedCopy(Base(), 10, 1000, 3);
  const Bytes filtered = PatchWith(Base(), target, publish::PatchFilter::X86Branches);
  const Bytes plain = PatchWith(Base(), target, publish::PatchFilter::Plain);
  const Bytes note(filtered.begin(), filtered.begin() + kPatchNoteBytes);
  auto joined = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  Bytes unknown = filtered;
  unknown[kPatchNoteBytes - 1] = '9';
  Bytes longer = filtered;
  longer[4] = '\x05';
  const std::vector<std::pair<const char*, Bytes>> damages = {
      {"note_after_a_frame", joined(plain, note)},
      {"note_twice", joined(note, filtered)},
      {"unknown_filter", unknown},
      {"note_of_another_size", longer},
      {"cut_in_note", Bytes(filtered.begin(), filtered.begin() + 10)},
  };
  for (const auto& [name, patch] : damages) {
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}}) {
      SCOPED_TRACE(std::string(name) + " piece " + std::to_string(piece));
      const Decoded decoded = Decode(Base(), patch, target.size(), piece);
      EXPECT_EQ(decoded.Error, PatchError::Damaged) << to_string(decoded.Error);
    }
  }
}

TEST(PatchDecoderErrors, DamagedPatches) {
  const Bytes target = ChangedCopy(Base(), 10, 1000, 3);
  const Bytes patch = Patch(Base(), target);
  struct Damage {
    const char* name;
    Bytes patch;
  };
  auto flipped = [&](std::size_t at) {
    Bytes bytes = patch;
    bytes[at] ^= 0x01;
    return bytes;
  };
  Bytes extra = patch;
  extra.insert(extra.end(), {'x', 'y', 'z', 'z', 'y'});
  Bytes skippable = {'\x50', '\x2A', '\x4D', '\x18', '\x00', '\x00', '\x00', '\x00'};
  const std::vector<Damage> damages = {
      {"magic_number", flipped(0)},
      {"middle", flipped(patch.size() / 2)},
      {"checksum", flipped(patch.size() - 1)},
      {"cut_in_header", Bytes(patch.begin(), patch.begin() + 3)},
      {"cut_in_body", Bytes(patch.begin(), patch.begin() + patch.size() / 2)},
      {"cut_before_checksum", Bytes(patch.begin(), patch.end() - 4)},
      {"garbage_after", extra},
      {"skippable_frame", skippable},
  };
  for (const Damage& d : damages) {
    for (std::size_t piece : {std::size_t{0}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(d.name) + " piece " + std::to_string(piece));
      const Decoded decoded = Decode(Base(), d.patch, target.size(), piece);
      EXPECT_EQ(decoded.Error, PatchError::Damaged) << to_string(decoded.Error);
      EXPECT_LE(decoded.Output.size(), target.size());
    }
  }
}

TEST(PatchDecoderErrors, AnotherBaseNeverPassesForTheTarget) {
  const Bytes target = ChangedCopy(Base(), 10, 1000, 3);
  const Bytes patch = Patch(Base(), target);
  // A copy changed by hand on the desk: same size, a few bytes differ.
  const Bytes handEdited = ChangedCopy(Base(), 1, 16, 9);
  const Decoded decoded = Decode(handEdited, patch, target.size(), 4093);
  // The frame checksum catches it inside the decoder...
  EXPECT_EQ(decoded.Error, PatchError::Damaged);
  // ...and the bytes handed on so far are not the target's: the caller's
  // SHA-256 of the result, which it checks for every file, refuses them too.
  EXPECT_NE(Sha256Of(decoded.Output), Sha256Of(AsString(target)));
}

TEST(PatchDecoderErrors, SizeAgainstTheExpectedSize) {
  const Bytes target = ChangedCopy(Base(), 10, 1000, 3);
  const Bytes patch = Patch(Base(), target);
  const Decoded over = Decode(Base(), patch, target.size() - 1, 4093);
  EXPECT_EQ(over.Error, PatchError::OverExpectedSize);
  EXPECT_FALSE(over.WritesAccepted);
  EXPECT_LE(over.Output.size(), target.size() - 1);

  const Decoded shorter = Decode(Base(), patch, target.size() + 1, 4093);
  EXPECT_EQ(shorter.Error, PatchError::ShortOfExpectedSize);

  const Decoded nothing = Decode(Base(), {}, target.size());
  EXPECT_EQ(nothing.Error, PatchError::ShortOfExpectedSize);
}

TEST(PatchDecoderErrors, FrameAskingForMoreHistoryThanTheBaseNeeds) {
  // A frame header (magic, descriptor: 4-byte size, checksum; window 1 GiB;
  // size 1 MiB): a desk with a 1 MiB base allows a window of 16 MiB, and
  // refuses before it sets aside memory for the frame.
  const Bytes header = {'\x28', '\xB5', '\x2F', '\xFD', '\x84', '\xA0', '\x00', '\x00', '\x10', '\x00'};
  const Decoded decoded = Decode(Base(), header, 1 << 20, 1);
  EXPECT_EQ(decoded.Error, PatchError::WindowTooLarge);
  EXPECT_FALSE(decoded.WritesAccepted);
}

TEST(PatchDecoderErrors, FrameOfMoreThanOnePieceIsRefused) {
  // Content size 16 MiB in one frame: more output than the decoder holds.
  const Bytes header = {'\x28', '\xB5', '\x2F', '\xFD', '\xA4', '\x00', '\x00', '\x00', '\x01'};
  const Decoded decoded = Decode(Base(), header, 64 << 20);
  EXPECT_EQ(decoded.Error, PatchError::Damaged);
}

TEST(PatchDecoderErrors, RefusedOutputStopsTheDecoder) {
  struct Refusing : net::BodySink {
    bool Write(const char*, std::size_t) override { return false; }
  } refusing;
  const Bytes target = ChangedCopy(Base(), 10, 1000, 3);
  const Bytes patch = Patch(Base(), target);
  PatchDecoder decoder(Base(), target.size(), refusing);
  EXPECT_FALSE(decoder.Write(patch.data(), patch.size()));
  EXPECT_FALSE(decoder.Write(patch.data(), 1));  // stays stopped
  EXPECT_EQ(decoder.Finish(), PatchError::OutputRefused);
}

TEST(PatchBaseLoading, CapAndUnreadableCopies) {
  test::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ASSERT_TRUE(WriteWholeFile(folder / "small.exe", "MZ"));
  const PatchBase small = LoadPatchBase(folder / "small.exe");
  EXPECT_EQ(small.Error, PatchError::None);
  EXPECT_EQ(std::string(small.Bytes.begin(), small.Bytes.end()), "MZ");

  // Sparse: the size is over the cap, the disk holds nothing, and the
  // loader must refuse by the size alone.
  ASSERT_TRUE(WriteWholeFile(folder / "huge.dat", ""));
  std::filesystem::resize_file(folder.NativePath() / "huge.dat", kPatchBaseCap + 1);
  const PatchBase huge = LoadPatchBase(folder / "huge.dat");
  EXPECT_EQ(huge.Error, PatchError::BaseTooLarge);
  EXPECT_TRUE(huge.Bytes.empty());

  EXPECT_EQ(LoadPatchBase(folder / "missing.exe").Error, PatchError::BaseUnreadable);
  EXPECT_EQ(LoadPatchBase(folder.Path()).Error, PatchError::BaseUnreadable);
}

TEST(PatchFormat, WindowHoldsTheBaseAndOnePiece) {
  EXPECT_EQ(PatchWindowLog(0), 23u);
  EXPECT_EQ(PatchWindowLog(1), 24u);
  EXPECT_EQ(PatchWindowLog(8 * kMiB), 24u);
  EXPECT_EQ(PatchWindowLog(56 * kMiB), 26u);
  EXPECT_EQ(PatchWindowLog(56 * kMiB + 1), 27u);
  // The largest base stays within zstd's 32-bit window limit (2^30).
  EXPECT_EQ(PatchWindowLog(kPatchBaseCap), 30u);
}

}  // namespace
}  // namespace vx
