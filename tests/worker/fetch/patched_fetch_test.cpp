// Fetching a file as a patch against the desk's own copy, over a loopback
// server and real files: which patch is taken, every way a patch cannot be
// used ends with the partial file empty and the full object fetched
// instead, the reason in the run log, and no byte of a patch other than the
// listed one ever reaches the decoder.
#include "worker/fetch/patched_fetch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/app_paths.h"
#include "publication/patch_maker.h"
#include "support/captured_log.h"
#include "support/worker_fixture.h"
#include "sys/append_file.h"
#include "sys/files.h"
#include "trust/sha256.h"
#include "worker/fetch/patch_choice.h"
#include "worker/fetch/patch_decoder.h"

namespace vx {
namespace {

using test::CannedReply;
using test::CannedServer;
using test::Reply;
using test::TempAppDir;

// Despite the name, nothing repeats: this is a xorshift generator started from the seed text. The
// same seed gives the same bytes on each run, a shorter result is a prefix of a longer one, and
// the bytes hardly compress, so a patch gets small only by referring to its base.
std::string Repeated(const std::string& seed, std::size_t size) {
  std::string out;
  // Xorshift never leaves a zero state, so the start value must not be zero. The loop below mixes
  // the seed in modulo 2^32.
  std::uint32_t x = 2463534242u;
  for (const char c : seed) x = x * 31 + static_cast<unsigned char>(c);
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out += static_cast<char>(x & 0xFF);
  }
  return out;
}

// A failed making is recorded as a test failure without stopping the test, so the caller then goes
// on with whatever bytes were produced.
std::string MakePatchOf(const std::string& base, const std::string& target) {
  std::vector<char> patch;
  const auto made = publish::MakePatch(base, target, patch);
  EXPECT_EQ(made.Outcome, publish::PatchMaking::Made) << made.Text;
  return std::string(patch.begin(), patch.end());
}

// Objects are named by the SHA-256 of their content. A patch with other bytes therefore has
// another path, and a case that lists a different patch must serve it under that new path.
std::string ObjectPath(const std::string& bytes) { return "/objects/" + DigestHex(*Sha256Of(bytes)); }

// The desk holds `old`; the list names `fresh` with a patch from `old`.
struct PatchedFetchSetup {
  std::string Old = Repeated("old", 64 * 1024);
  std::string Fresh;
  // The patch from Old to Fresh, matching the constructor's Line. A case that changes Fresh or
  // Patch later has to bring Line up to date itself.
  std::string Patch;
  std::string Name = "A.dll";
  bool TextMode = false;
  std::uint64_t Cap = kPatchBaseCap;
  std::optional<std::string> Local;  // the desk's copy; Old unless set
  bool NoLocalCopy = false;
  std::optional<Sha256Digest> KnownDigest;    // the copy's SHA-256 as hashed earlier in the run
  // A reply under the patch's own path replaces the good one; a reply under another path is added
  // beside it.
  std::map<std::string, CannedReply> Served;  // on top of the patch object
  ManifestEntry Line;

  // Builds a consistent default: Fresh is Old with 16 bytes replaced at offset 1000 and 8
  // appended, so 65,536 bytes become 65,544. Line carries the size and digest of Fresh, and one
  // patch given by its base's digest, its own digest and its own size.
  PatchedFetchSetup() {
    Fresh = Old;
    Fresh.replace(1000, 16, "sixteen new byte");
    Fresh += "appended";
    Patch = MakePatchOf(Old, Fresh);
    Line.Path = "a.dll";
    Line.Size = static_cast<std::int64_t>(Fresh.size());
    Line.Digest = *Sha256Of(Fresh);
    Line.Patches.push_back({*Sha256Of(Old), *Sha256Of(Patch), static_cast<std::int64_t>(Patch.size())});
  }
};

// Arrange changes the default setup before the fetch. Outcome and PatchRequested go together:
// NotTried means that no request was made, while Applied and FellBack both follow a request for
// the patch.
struct PatchCase {
  const char* Name;
  std::function<void(PatchedFetchSetup&)> Arrange;
  PatchedFetch Outcome;
  bool PatchRequested;
  const char* LogPart;  // in the "fetch" lines; "" for none
};

class PatchSelection : public ::testing::TestWithParam<PatchCase> {};

// Runs one case through FetchByPatch with a real server, file and log, then uses the file as the
// caller would. Outcome, requests, log line and file content are checked together, so a fall-back
// that leaves bytes behind fails even when it reports the right outcome.
TEST_P(PatchSelection, TakesThePatchOnlyForTheCopyItWasMadeFromAndFallsBackCleanly) {
  const PatchCase& c = GetParam();
  PatchedFetchSetup setup;
  c.Arrange(setup);
  TempAppDir dir;
  if (!setup.NoLocalCopy) dir.Write(setup.Name, setup.Local.value_or(setup.Old));
  std::map<std::string, CannedReply> served = {{ObjectPath(setup.Patch), Reply(setup.Patch)}};
  for (auto& [path, reply] : setup.Served) served[path] = reply;
  CannedServer server(served);
  RunSettings settings;
  settings.AppDir = dir.AppDir();
  settings.BaseURL = server.BaseUrl();
  net::HttpClient http;
  http.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(5));
  const std::string partial = dir.Path("partial");
  OutputFile file;
  ASSERT_TRUE(file.Open(partial));
  test::CapturedLog log;

  // The digest is passed as a pointer, null when the copy has not been hashed yet. It points into
  // setup, which outlives the call.
  const PatchedFetch outcome = FetchByPatch({settings, setup.Name, setup.Line, setup.TextMode, setup.Cap, "",
                                             setup.KnownDigest ? &*setup.KnownDigest : nullptr},
                                            http, file, partial);

  EXPECT_EQ(outcome, c.Outcome) << c.Name;
  ASSERT_TRUE(file.IsOpen()) << c.Name << ": the caller's file stays open";
  // After a fall-back the full object goes into the same, empty file.
  const std::string after = "full";
  ASSERT_TRUE(file.Write(after.data(), after.size()));
  ASSERT_TRUE(file.Close());
  // Writing "full" after the fetch tests both content and write position. After Applied it lands
  // behind the rebuilt bytes. In the other outcomes the file must hold "full" alone, so a
  // fall-back has to empty the file and also move back to its start.
  EXPECT_EQ(dir.Read("partial"), outcome == PatchedFetch::Applied ? setup.Fresh + after : after) << c.Name;
  const bool requested = !server.RequestLines().empty();
  EXPECT_EQ(requested, c.PatchRequested) << c.Name;
  const auto lines = log.Messages("fetch");
  // Having no patch listed and text mode are ordinary and leave no log line. Each other case
  // explains itself in exactly one.
  if (std::string(c.LogPart).empty()) {
    EXPECT_TRUE(lines.empty()) << c.Name << ": " << (lines.empty() ? "" : lines.front());
  } else {
    ASSERT_EQ(lines.size(), 1u) << c.Name;
    EXPECT_NE(lines[0].find(c.LogPart), std::string::npos) << c.Name << ": " << lines[0];
  }
}

// The cases before a request differ in why no patch could be picked. Those after it differ in
// which check stops the patch: the transfer, the patch's own digest, the decoder or the digest of
// the result.
const PatchCase kPatchCases[] = {
    {"patch for the desk's copy", [](PatchedFetchSetup&) {}, PatchedFetch::Applied, true,
     "rebuilt from a patch of"},
    {"no patch listed", [](PatchedFetchSetup& s) { s.Line.Patches.clear(); }, PatchedFetch::NotTried, false,
     ""},
    {"patch for another base", [](PatchedFetchSetup& s) { s.Local = Repeated("other", 64 * 1024); },
     PatchedFetch::NotTried, false, "no patch listed for the local copy's SHA-256"},
    {"copy changed by hand", [](PatchedFetchSetup& s) { s.Local = s.Old + "x"; }, PatchedFetch::NotTried,
     false, "no patch listed for the local copy's SHA-256"},
    {"no local copy", [](PatchedFetchSetup& s) { s.NoLocalCopy = true; }, PatchedFetch::NotTried, false,
     "no readable local copy"},
    {"text-mode file", [](PatchedFetchSetup& s) { s.TextMode = true; }, PatchedFetch::NotTried, false, ""},
    // The check pass hashed the copy already: its digest picks the patch.
    {"copy hashed earlier in the run", [](PatchedFetchSetup& s) { s.KnownDigest = *Sha256Of(s.Old); },
     PatchedFetch::Applied, true, "rebuilt from a patch of"},
    {"copy hashed earlier, no patch for it",
     [](PatchedFetchSetup& s) { s.KnownDigest = *Sha256Of(std::string("other")); }, PatchedFetch::NotTried,
     false, "no patch listed for the local copy's SHA-256"},
    {"copy changed since it was hashed",
     [](PatchedFetchSetup& s) {
       // The digest still describes Old while one bit at offset 2000 has changed on disk. The
       // stale digest picks the patch, so the change can only be noticed afterwards. That offset
       // lies outside the 16 replaced bytes, in a part the patch takes from the base.
       s.KnownDigest = *Sha256Of(s.Old);
       s.Local = s.Old;
       (*s.Local)[2000] ^= 1;
     },
     PatchedFetch::FellBack, true, "patch not used ("},
    {"local copy over the cap", [](PatchedFetchSetup& s) { s.Cap = s.Old.size() - 1; },
     PatchedFetch::NotTried, false, "over the patch size cap"},
    {"patch missing on the server",
     [](PatchedFetchSetup& s) { s.Served[ObjectPath(s.Patch)] = Reply("", "", true, "404 Not Found"); },
     PatchedFetch::FellBack, true, "patch not used (the patch could not be fetched"},
    {"damaged patch",
     [](PatchedFetchSetup& s) {
       // The size and the path stay those of the listed patch, so the transfer itself succeeds and
       // just the content is wrong.
       std::string damaged = s.Patch;
       damaged[damaged.size() / 2] ^= 0x55;
       s.Served[ObjectPath(s.Patch)] = Reply(damaged);
     },
     PatchedFetch::FellBack, true, "patch not used ("},
    {"patch cut short",
     [](PatchedFetchSetup& s) {
       // Size and digest in the list are those of the shortened patch, so it passes the checks on
       // the received bytes. The decoder is what has to notice that the end is missing.
       const std::string cut = s.Patch.substr(0, s.Patch.size() - 3);
       s.Line.Patches[0].PatchDigest = *Sha256Of(cut);
       s.Line.Patches[0].PatchSize = static_cast<std::int64_t>(cut.size());
       s.Served[ObjectPath(cut)] = Reply(cut);
     },
     PatchedFetch::FellBack, true, "patch not used ("},
    {"result hash mismatch",
     [](PatchedFetchSetup& s) {
       // A well-formed patch of the right size that rebuilds other bytes:
       // only the result's SHA-256 tells.
       std::string other = s.Fresh;
       // The size stays that of Fresh, so the decoder's size check passes as well. Line.Digest is
       // left alone and still names Fresh.
       other[5] ^= 1;
       const std::string patch = MakePatchOf(s.Old, other);
       s.Line.Patches[0].PatchDigest = *Sha256Of(patch);
       s.Line.Patches[0].PatchSize = static_cast<std::int64_t>(patch.size());
       s.Served[ObjectPath(patch)] = Reply(patch);
     },
     PatchedFetch::FellBack, true, "the result's SHA-256 differs from the signed list"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PatchSelection, ::testing::ValuesIn(kPatchCases));

// A stand-in for the decoder: keeps every byte it is handed and rebuilds
// nothing.
class RecordingDecoder final : public PatchDecoding {
 public:
  // Keeps a reference, so the caller's string must outlive the decoder. It is the only trace left
  // once the fetch has destroyed the decoder.
  explicit RecordingDecoder(std::string& seen) : seen_(seen) {}
  bool Write(const char* data, std::size_t size) override {
    seen_.append(data, size);
    return true;
  }
  // Reports an error even when the whole patch arrived, because no output was written. A fetch
  // with this decoder therefore ends in FellBack.
  PatchError Finish() override { return PatchError::ShortOfExpectedSize; }

 private:
  std::string& seen_;
};

// Ignores base, size and output, and hands each decoder it makes the same string. The string is
// captured by reference and has to live as long as the factory.
PatchDecoderFactory RecordingInto(std::string& seen) {
  return [&seen](std::span<const char>, std::uint64_t, net::BodySink&) -> std::unique_ptr<PatchDecoding> {
    return std::make_unique<RecordingDecoder>(seen);
  };
}

// `body` in chunked coding: chunks of 16 bytes, then one byte each.
std::string Chunked(const std::string& body) {
  std::string coded;
  std::size_t at = 0;
  // Chunk sizes are hexadecimal, so "10" announces 16 bytes. A body of 18 bytes becomes one chunk
  // of 16, two of 1 and the closing zero chunk; an empty body is the closing chunk alone. The
  // subtraction cannot wrap, since at moves by 16 only while that many bytes remain.
  for (; body.size() - at >= 16; at += 16) coded += "10\r\n" + body.substr(at, 16) + "\r\n";
  for (; at < body.size(); ++at) coded += "1\r\n" + body.substr(at, 1) + "\r\n";
  return coded + "0\r\n\r\n";
}

// One patch fetch of `setup` against `served` as the patch object's reply,
// into the partial file "partial" of `dir`.
struct PatchRun {
  PatchedFetch Outcome;
  std::vector<std::string> Lines;  // the run log's "fetch" lines
};
// Sets up the copy, the server and an open partial file, runs one fetch with the given decoder
// factory, and closes the file so that the caller can read it. The setup's Line must list
// setup.Patch, because the reply is served under that patch's path whatever bytes it carries.
PatchRun FetchPatchServedAs(const TempAppDir& dir, const PatchedFetchSetup& setup, const CannedReply& served,
                            PatchDecoderFactory decoder) {
  dir.Write(setup.Name, setup.Old);
  CannedServer server({{ObjectPath(setup.Patch), served}});
  RunSettings settings;
  settings.AppDir = dir.AppDir();
  settings.BaseURL = server.BaseUrl();
  net::HttpClient http;
  http.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(5));
  OutputFile file;
  EXPECT_TRUE(file.Open(dir.Path("partial")));
  test::CapturedLog log;
  PatchedFetchRequest request{settings, setup.Name, setup.Line, false, kPatchBaseCap, "", nullptr};
  request.Decoder = std::move(decoder);
  PatchRun run{FetchByPatch(request, http, file, dir.Path("partial")), {}};
  EXPECT_TRUE(file.Close());
  // One request also means that a bad patch is not asked for again.
  EXPECT_EQ(server.RequestLines().size(), 1u) << "the patch is asked for once";
  run.Lines = log.Messages("fetch");
  return run;
}

// Serve receives the listed patch and returns the reply to send in its place. Why is the text
// expected directly after the opening bracket of the log line.
struct CarrierCase {
  const char* Name;
  std::function<CannedReply(const std::string& patch)> Serve;
  const char* Why;  // in the "patch not used" line
};

class DamagedPatch : public ::testing::TestWithParam<CarrierCase> {};

// A mirror, proxy or cache may hand over any bytes for the patch object:
// none of them reaches the decoder unless they are exactly the listed ones.
TEST_P(DamagedPatch, NeverReachesTheDecoder) {
  const CarrierCase& c = GetParam();
  PatchedFetchSetup setup;
  TempAppDir dir;
  std::string seen;
  const PatchRun run = FetchPatchServedAs(dir, setup, c.Serve(setup.Patch), RecordingInto(seen));

  EXPECT_EQ(run.Outcome, PatchedFetch::FellBack) << c.Name;
  // Zero bytes, not merely fewer than all: even the good bytes ahead of a flipped one must be held
  // back. That works only if the patch is received and hashed whole before decoding starts.
  EXPECT_EQ(seen.size(), 0u) << c.Name << ": bytes handed to the decoder";
  EXPECT_EQ(dir.Read("partial"), "") << c.Name;
  // The patch is collected in a file of its own beside the partial file, and that file must be
  // gone after a failure too.
  EXPECT_FALSE(dir.Exists("partial.vxpart")) << c.Name << ": the patch's part file is left";
  ASSERT_EQ(run.Lines.size(), 1u) << c.Name;
  EXPECT_NE(run.Lines[0].find(std::string("patch not used (") + c.Why), std::string::npos)
      << c.Name << ": " << run.Lines[0];
}

// Takes the bytes by value, so the caller's patch stays intact. The offset must lie inside the
// string.
std::string Flipped(std::string bytes, std::size_t at) {
  bytes[at] ^= 0x01;
  return bytes;
}

// Two reasons split the table. A body of the listed length with wrong bytes gets as far as the
// hash check, while one of another length already fails as a transfer. Each kind comes with a
// Content-Length, in chunks, or ended by closing the connection, because without an announced
// length only the size in the list can tell that the body is too long or too short.
const CarrierCase kCarrierCases[] = {
    {"one byte flipped", [](const std::string& p) { return Reply(Flipped(p, p.size() / 2)); },
     "patch damaged: hash mismatch"},
    {"first byte flipped, chunked",
     [](const std::string& p) {
       return Reply(Chunked(Flipped(p, 0)), "Transfer-Encoding: chunked\r\n", false);
     },
     "patch damaged: hash mismatch"},
    {"last byte flipped, up to the connection's end",
     [](const std::string& p) { return Reply(Flipped(p, p.size() - 1), "", false); },
     "patch damaged: hash mismatch"},
    {"one byte too long, announced", [](const std::string& p) { return Reply(p + "x"); },
     "the patch could not be fetched"},
    {"one byte too long, chunked",
     [](const std::string& p) { return Reply(Chunked(p + "x"), "Transfer-Encoding: chunked\r\n", false); },
     "the patch could not be fetched"},
    {"one byte too long, up to the connection's end",
     [](const std::string& p) { return Reply(p + "x", "", false); }, "the patch could not be fetched"},
    {"a megabyte too long, up to the connection's end",
     [](const std::string& p) { return Reply(p + std::string(1 << 20, 'x'), "", false); },
     "the patch could not be fetched"},
    {"one byte too short, announced", [](const std::string& p) { return Reply(p.substr(0, p.size() - 1)); },
     "the patch could not be fetched"},
    {"one byte too short, chunked",
     [](const std::string& p) {
       // The chunked coding is complete and well formed, so HTTP sees a finished body; the missing
       // byte shows only against the listed size.
       return Reply(Chunked(p.substr(0, p.size() - 1)), "Transfer-Encoding: chunked\r\n", false);
     },
     "the patch could not be fetched"},
    {"cut one byte short",
     [](const std::string& p) {
       // Here the announced length is right and the connection closes one byte early, unlike the
       // case above that announces the shorter length.
       CannedReply reply = Reply(p);
       reply.SendBytes = p.size() - 1;
       return reply;
     },
     "the patch could not be fetched"},
};

INSTANTIATE_TEST_SUITE_P(Carriers, DamagedPatch, ::testing::ValuesIn(kCarrierCases));

TEST(PatchBeforeDecoder, AGoodPatchReachesTheDecoderWholeOnceReceivedAndItsPartFileGoes) {
  PatchedFetchSetup setup;
  TempAppDir dir;
  std::string seen;
  // Stays empty if the factory is never called, so the comparison below also fails when no decoder
  // was made.
  std::optional<std::int64_t> heldWhenMade;
  const std::string part = paths::PatchPart(dir.Path("partial"));
  const PatchDecoderFactory recording = [&](std::span<const char> base, std::uint64_t size,
                                            net::BodySink& output) {
    // Taken while the decoder is being made: the part file must already hold the full patch at
    // that moment, not just when decoding ends.
    heldWhenMade = FileSizeAt(part);
    return RecordingInto(seen)(base, size, output);
  };
  const PatchRun run = FetchPatchServedAs(dir, setup, Reply(setup.Patch), recording);
  EXPECT_EQ(seen, setup.Patch);
  EXPECT_EQ(heldWhenMade, static_cast<std::int64_t>(setup.Patch.size())) << "made before the patch was in";
  // The stand-in rebuilds nothing: the file comes whole.
  EXPECT_EQ(run.Outcome, PatchedFetch::FellBack);
  EXPECT_EQ(dir.Read("partial"), "");
  EXPECT_FALSE(dir.Exists("partial.vxpart"));
}

// The real decoder, handed a patch of several read pieces: it starts only
// once the whole patch is in its part file, and rebuilds the listed bytes.
class WatchedDecoder final : public PatchDecoding {
 public:
  // Wraps a real decoder and passes every call on. The hook runs on the first Write, before the
  // real decoder sees a byte; if nothing is written it never runs.
  WatchedDecoder(std::unique_ptr<PatchDecoding> real, std::function<void()> onFirstWrite)
      : real_(std::move(real)), onFirstWrite_(std::move(onFirstWrite)) {}
  bool Write(const char* data, std::size_t size) override {
    // The exchange empties the hook before calling it, so later writes find it empty and skip it.
    if (onFirstWrite_) std::exchange(onFirstWrite_, nullptr)();
    return real_->Write(data, size);
  }
  PatchError Finish() override { return real_->Finish(); }

 private:
  std::unique_ptr<PatchDecoding> real_;
  std::function<void()> onFirstWrite_;
};

TEST(PatchBeforeDecoder, TheRealDecoderRebuildsTheFileFromTheCheckedPartFile) {
  PatchedFetchSetup setup;
  // New bytes the base does not hold: a patch over two read pieces.
  setup.Fresh = setup.Old + Repeated("fresh", 2 * 1024 * 1024 + 4321);
  setup.Patch = MakePatchOf(setup.Old, setup.Fresh);
  // Guards the test's own premise: the added bytes do not compress, so the patch exceeds 2 MiB.
  // With a smaller patch the test would no longer cover more than one read piece.
  ASSERT_GT(setup.Patch.size(), 2u * 1024 * 1024);
  // The constructor described the smaller default file, so size, digest and patch list are all set
  // again for the new bytes. With any of them stale the fetch would fall back instead.
  setup.Line.Size = static_cast<std::int64_t>(setup.Fresh.size());
  setup.Line.Digest = *Sha256Of(setup.Fresh);
  setup.Line.Patches = {
      {*Sha256Of(setup.Old), *Sha256Of(setup.Patch), static_cast<std::int64_t>(setup.Patch.size())}};
  TempAppDir dir;
  std::optional<std::int64_t> heldAtFirstByte;
  const std::string part = paths::PatchPart(dir.Path("partial"));
  const PatchDecoderFactory watched = [&](std::span<const char> base, std::uint64_t size,
                                          net::BodySink& output) -> std::unique_ptr<PatchDecoding> {
    // The hook writes to a local of this test by reference, which holds because the fetch finishes
    // and drops the decoder before the test returns.
    return std::make_unique<WatchedDecoder>(MakePatchDecoder(base, size, output),
                                            [&] { heldAtFirstByte = FileSizeAt(part); });
  };

  const PatchRun run = FetchPatchServedAs(dir, setup, Reply(setup.Patch), watched);

  EXPECT_EQ(run.Outcome, PatchedFetch::Applied);
  EXPECT_EQ(heldAtFirstByte, static_cast<std::int64_t>(setup.Patch.size()));
  // Compared inside EXPECT_TRUE so that a failure does not print two megabytes of binary data.
  EXPECT_TRUE(dir.Read("partial") == setup.Fresh);
  EXPECT_FALSE(dir.Exists("partial.vxpart"));
  ASSERT_EQ(run.Lines.size(), 1u);
  EXPECT_NE(run.Lines[0].find("rebuilt from a patch of"), std::string::npos) << run.Lines[0];
}

// Walks one line through the outcomes of ChoosePatch: nothing listed, chosen, text mode and over
// the cap. The same local copy serves throughout, so each result comes from the line or the
// arguments.
TEST(PatchChoice, ReadsTheLocalCopyOnlyWhenAPatchCouldBeTaken) {
  TempAppDir dir;
  const std::string old = "old bytes";
  dir.Write("a.dll", old);
  ManifestEntry line;
  line.Digest = *Sha256Of(std::string("new bytes"));
  EXPECT_EQ(ChoosePatch(line, false, dir.Path("a.dll")).Outcome, PatchChoiceOutcome::NoneListed);
  // Only the base's digest decides the choice. The empty patch digest and the size of 1 are
  // fillers that this step does not check.
  line.Patches.push_back({*Sha256Of(old), {}, 1});
  const PatchChoice chosen = ChoosePatch(line, false, dir.Path("a.dll"));
  ASSERT_EQ(chosen.Outcome, PatchChoiceOutcome::Chosen);
  // The choice points into the line's own list, so the line must outlive it and its patches must
  // not be changed while it is in use. The base bytes come along too, which spares a second read
  // of the copy.
  EXPECT_EQ(chosen.Patch, &line.Patches[0]);
  EXPECT_EQ(std::string(chosen.Base.Bytes.begin(), chosen.Base.Bytes.end()), old);
  EXPECT_EQ(ChoosePatch(line, true, dir.Path("a.dll")).Outcome, PatchChoiceOutcome::TextMode);
  // The cap is inclusive: a copy of 9 bytes is accepted with a cap of 9 and refused with 8.
  EXPECT_EQ(ChoosePatch(line, false, dir.Path("a.dll"), old.size()).Outcome, PatchChoiceOutcome::Chosen);
  EXPECT_EQ(ChoosePatch(line, false, dir.Path("a.dll"), old.size() - 1).Outcome, PatchChoiceOutcome::OverCap);
}

// The size is given only when the fetch could take a patch: a copy exists, the name is not text
// mode and its digest is listed. Otherwise the result is empty, and the caller has to count the
// full file.
TEST(PatchTransferSize, IsThePatchForTheLocalCopyOrNone) {
  TempAppDir dir;
  PatchedFetchSetup setup;
  dir.Write("sub.dll", setup.Old);
  RunSettings settings;
  settings.AppDir = dir.AppDir();
  settings.TextFileExt = ".txt.ini";
  // The listed name may have a folder part; the copy is the file-name part.
  EXPECT_EQ(PatchTransferSize(settings, setup.Line, "other.dll"), std::nullopt) << "no local copy";
  EXPECT_EQ(PatchTransferSize(settings, setup.Line, "lib\\sub.dll"), setup.Line.Patches[0].PatchSize);
  dir.Write("sub.txt", setup.Old);
  EXPECT_EQ(PatchTransferSize(settings, setup.Line, "sub.txt"), std::nullopt) << "text mode";
  setup.Line.Patches.clear();
  EXPECT_EQ(PatchTransferSize(settings, setup.Line, "sub.dll"), std::nullopt);
}

// The check pass keeps the copy's SHA-256 for the fetch: only a copy that
// was hashed has one.
TEST(PatchTransferSize, HandsOnTheDigestOfAHashedCopy) {
  TempAppDir dir;
  PatchedFetchSetup setup;
  dir.Write("sub.dll", setup.Old);
  // No patch is listed for these bytes, yet the copy had to be hashed to find that out, so its
  // digest is still handed on.
  dir.Write("moved.dll", setup.Old + "x");
  dir.Write("sub.txt", setup.Old);
  RunSettings settings;
  settings.AppDir = dir.AppDir();
  settings.TextFileExt = ".txt.ini";
  struct Case {
    const char* Name;
    std::optional<Sha256Digest> Digest;
  } const cases[] = {
      {"sub.dll", Sha256Of(setup.Old)},
      {"moved.dll", Sha256Of(setup.Old + "x")},
      {"sub.txt", std::nullopt},
      {"other.dll", std::nullopt},
  };
  for (const Case& c : cases) {
    // A new empty value for each case, so that a digest left from the case before cannot pass for
    // this one. The text-mode name and the missing file must leave it empty.
    std::optional<Sha256Digest> digest;
    PatchTransferSize(settings, setup.Line, c.Name, &digest);
    EXPECT_EQ(digest, c.Digest) << c.Name;
  }
}

}  // namespace
}  // namespace vx
