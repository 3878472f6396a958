// Fetching a file as a patch against the desk's own copy, over a loopback
// server and real files: which patch is taken, and every way a patch cannot
// be used ends with the partial file empty and the full object fetched
// instead, the reason in the run log.
#include "worker/fetch/patched_fetch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "publication/patch_maker.h"
#include "support/captured_log.h"
#include "support/worker_fixture.h"
#include "sys/files.h"
#include "trust/sha256.h"
#include "worker/fetch/patch_choice.h"

namespace vx {
namespace {

using test::CannedReply;
using test::CannedServer;
using test::Reply;
using test::TempAppDir;

std::string Repeated(const std::string& seed, std::size_t size) {
  std::string out;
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

std::string MakePatchOf(const std::string& base, const std::string& target) {
  std::vector<char> patch;
  const auto made = publish::MakePatch(base, target, patch);
  EXPECT_EQ(made.Outcome, publish::PatchMaking::Made) << made.Text;
  return std::string(patch.begin(), patch.end());
}

std::string ObjectPath(const std::string& bytes) { return "/objects/" + DigestHex(*Sha256Of(bytes)); }

// The desk holds `old`; the list names `fresh` with a patch from `old`.
struct PatchedFetchSetup {
  std::string Old = Repeated("old", 64 * 1024);
  std::string Fresh;
  std::string Patch;
  std::string Name = "A.dll";
  bool TextMode = false;
  std::uint64_t Cap = kPatchBaseCap;
  std::optional<std::string> Local;  // the desk's copy; Old unless set
  bool NoLocalCopy = false;
  std::optional<Sha256Digest> KnownDigest;    // the copy's SHA-256 as hashed earlier in the run
  std::map<std::string, CannedReply> Served;  // on top of the patch object
  ManifestEntry Line;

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

struct PatchCase {
  const char* Name;
  std::function<void(PatchedFetchSetup&)> Arrange;
  PatchedFetch Outcome;
  bool PatchRequested;
  const char* LogPart;  // in the "fetch" lines; "" for none
};

class PatchSelection : public ::testing::TestWithParam<PatchCase> {};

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

  const PatchedFetch outcome = FetchByPatch({settings, setup.Name, setup.Line, setup.TextMode, setup.Cap, "",
                                             setup.KnownDigest ? &*setup.KnownDigest : nullptr},
                                            http, file, partial);

  EXPECT_EQ(outcome, c.Outcome) << c.Name;
  ASSERT_TRUE(file.IsOpen()) << c.Name << ": the caller's file stays open";
  // After a fall-back the full object goes into the same, empty file.
  const std::string after = "full";
  ASSERT_TRUE(file.Write(after.data(), after.size()));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(dir.Read("partial"), outcome == PatchedFetch::Applied ? setup.Fresh + after : after) << c.Name;
  const bool requested = !server.RequestLines().empty();
  EXPECT_EQ(requested, c.PatchRequested) << c.Name;
  const auto lines = log.Messages("fetch");
  if (std::string(c.LogPart).empty()) {
    EXPECT_TRUE(lines.empty()) << c.Name << ": " << (lines.empty() ? "" : lines.front());
  } else {
    ASSERT_EQ(lines.size(), 1u) << c.Name;
    EXPECT_NE(lines[0].find(c.LogPart), std::string::npos) << c.Name << ": " << lines[0];
  }
}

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
       std::string damaged = s.Patch;
       damaged[damaged.size() / 2] ^= 0x55;
       s.Served[ObjectPath(s.Patch)] = Reply(damaged);
     },
     PatchedFetch::FellBack, true, "patch not used ("},
    {"patch cut short",
     [](PatchedFetchSetup& s) {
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
       other[5] ^= 1;
       const std::string patch = MakePatchOf(s.Old, other);
       s.Line.Patches[0].PatchDigest = *Sha256Of(patch);
       s.Line.Patches[0].PatchSize = static_cast<std::int64_t>(patch.size());
       s.Served[ObjectPath(patch)] = Reply(patch);
     },
     PatchedFetch::FellBack, true, "the result's SHA-256 differs from the signed list"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PatchSelection, ::testing::ValuesIn(kPatchCases));

TEST(PatchChoice, ReadsTheLocalCopyOnlyWhenAPatchCouldBeTaken) {
  TempAppDir dir;
  const std::string old = "old bytes";
  dir.Write("a.dll", old);
  ManifestEntry line;
  line.Digest = *Sha256Of(std::string("new bytes"));
  EXPECT_EQ(ChoosePatch(line, false, dir.Path("a.dll")).Outcome, PatchChoiceOutcome::NoneListed);
  line.Patches.push_back({*Sha256Of(old), {}, 1});
  const PatchChoice chosen = ChoosePatch(line, false, dir.Path("a.dll"));
  ASSERT_EQ(chosen.Outcome, PatchChoiceOutcome::Chosen);
  EXPECT_EQ(chosen.Patch, &line.Patches[0]);
  EXPECT_EQ(std::string(chosen.Base.Bytes.begin(), chosen.Base.Bytes.end()), old);
  EXPECT_EQ(ChoosePatch(line, true, dir.Path("a.dll")).Outcome, PatchChoiceOutcome::TextMode);
  EXPECT_EQ(ChoosePatch(line, false, dir.Path("a.dll"), old.size()).Outcome, PatchChoiceOutcome::Chosen);
  EXPECT_EQ(ChoosePatch(line, false, dir.Path("a.dll"), old.size() - 1).Outcome, PatchChoiceOutcome::OverCap);
}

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
    std::optional<Sha256Digest> digest;
    PatchTransferSize(settings, setup.Line, c.Name, &digest);
    EXPECT_EQ(digest, c.Digest) << c.Name;
  }
}

}  // namespace
}  // namespace vx
