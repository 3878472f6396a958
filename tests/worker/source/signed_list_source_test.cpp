// The signed-list source over a whole run: a scripted server serves a
// list signed in-process, and the run either installs exactly what the list
// vouches for or installs nothing and names the cause once.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/texts.h"
#include "keys/signing_key.h"
#include "support/captured_log.h"
#include "support/worker_fixture.h"
#include "sys/files.h"
#include "sys/local_time.h"
#include "trust/accepted_sequence.h"
#include "trust/manifest.h"
#include "trust/sha256.h"
#include "worker/update_worker.h"

namespace vx {
namespace {

using test::CannedReply;
using test::CannedServer;
using test::RecordingHost;
using test::Reply;
using test::TempAppDir;

const FileTime kOld = CivilToFileTime({2023, 1, 1, 8, 0, 0});
const FileTime kFresh = CivilToFileTime({2024, 6, 1, 10, 20, 45});

publish::SigningKey NewKey() {
  std::string error;
  auto key = publish::SigningKey::Generate(error);
  if (!key) throw std::runtime_error("no key: " + error);
  return std::move(*key);
}

ManifestEntry Line(const std::string& path, const std::string& bytes, FileTime lastWrite = kFresh) {
  ManifestEntry line;
  line.Path = path;
  line.Size = static_cast<std::int64_t>(bytes.size());
  line.LastWrite = lastWrite;
  line.Digest = *Sha256Of(bytes);
  return line;
}

std::string ObjectPath(const std::string& bytes) { return "/objects/" + DigestHex(*Sha256Of(bytes)); }

// What the server folder holds: the files as served and the signed list.
struct Publication {
  std::map<std::string, std::string> Files = {{"a.dll", "new a"}, {"readme.txt", "l1\nl2\n"}};
  Manifest List;
  std::string Text;       // the list's bytes as served
  std::string Signature;  // as served; "" with NoSignature
  bool NoSignature = false;
  bool NoList = false;
  // Format 2: the signature is the list's last line and the files are
  // served only as objects, under their SHA-256.
  bool OneFile = false;
};

class ManifestRun : public ::testing::Test {
 public:
  void SetUp() override {
    state.Settings.AppDir = dir.AppDir();
    state.Settings.OwnName = "VxUpdate.exe";
    state.Settings.TextFileExt = ".txt.ini";
    state.Settings.ManifestMode = true;
    state.Settings.PublicKey = key.Public();
    state.Settings.FileNames = {"A.dll", "readme.txt", "gone.dll"};
    http.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(5));
    dir.Write("A.dll", "old a", kOld);
    pub.List.Sequence = 20240601102045;
    pub.List.Expires = NowUtc() + 7 * 24 * 60 * kTicksPerMinute;
    for (const auto& [name, bytes] : pub.Files) pub.List.Entries.push_back(Line(name, bytes));
  }

  // Writes and signs the list (unless a test set the text itself), serves
  // it, and runs the worker to its end.
  void Run(const publish::SigningKey& signer) {
    if (pub.Text.empty()) pub.Text = WriteManifest(pub.List);
    if (pub.Signature.empty() && !pub.NoSignature) {
      std::string error;
      pub.Signature = *signer.Sign(pub.Text, error);
    }
    if (pub.OneFile && !pub.NoSignature) pub.Text += SignatureLine(pub.Signature);
    // Objects keep the names of the bytes published, whatever is then served.
    std::map<std::string, std::string> served;
    for (const auto& [name, bytes] : pub.Files) served[name] = pub.OneFile ? ObjectPath(bytes) : "/" + name;
    if (tamper) tamper();
    std::map<std::string, CannedReply> replies;
    for (const auto& [name, bytes] : pub.Files) replies[served[name]] = Reply(bytes);
    if (!pub.NoList) replies["/vxupdate.manifest"] = Reply(pub.Text);
    if (!pub.NoSignature && !pub.OneFile) replies["/vxupdate.manifest.sig"] = Reply(pub.Signature);
    server.emplace(replies);
    state.Settings.BaseURL = server->BaseUrl();
    UpdateWorker worker(state.Settings, state.Work, state.Cancel, host, http);
    worker.Start({});
    worker.Join();
  }
  void Run() { Run(key); }

  bool Requested(const std::string& line) const {
    for (const std::string& request : server->RequestLines()) {
      if (request == line) return true;
    }
    return false;
  }

  void ExpectNothingInstalled() {
    EXPECT_EQ(dir.Read("A.dll"), "old a");
    EXPECT_FALSE(dir.Exists("readme.txt"));
    EXPECT_TRUE(state.Work.Results.InstalledNames.empty());
  }

  publish::SigningKey key = NewKey();
  TempAppDir dir;
  test::WorkerRun state;
  RecordingHost host;
  net::HttpClient http;
  Publication pub;
  std::function<void()> tamper;  // changes what is served after signing
  std::optional<CannedServer> server;
};

TEST_F(ManifestRun, SignedUpdateIsInstalledFromTwoRequestsAndNoHead) {
  Run();

  EXPECT_TRUE(host.ManifestProblems.empty());
  EXPECT_EQ(dir.Read("A.dll"), "new a");
  EXPECT_EQ(dir.Read("Backup\\A.dll"), "old a");
  EXPECT_EQ(GetLastWriteTime(dir.Path("A.dll")), CutToMinute(kFresh));
  // Hashed as served, converted after.
  EXPECT_EQ(dir.Read("readme.txt"), "l1\r\nl2\r\n");
  const std::vector<std::string> expected = {"GET /vxupdate.manifest", "GET /vxupdate.manifest.sig",
                                             "GET /a.dll", "GET /readme.txt"};
  EXPECT_EQ(server->RequestLines(), expected);
  // A listed name the list leaves out is "no such file", without a request.
  ASSERT_EQ(state.Work.Entries.size(), 3u);
  EXPECT_EQ(state.Work.Entries[2].Name, "gone.dll");
  EXPECT_EQ(state.Work.Entries[2].StatusText, texts::kStatusNoFile);
  EXPECT_EQ(state.Work.Entries[0].RemoteSize, 5);
  const StoredSequence stored = ReadAcceptedSequence(AcceptedSequencePath(state.Settings.AppDir));
  EXPECT_EQ(stored.Kind, StoredSequence::State::Valid);
  EXPECT_EQ(stored.Value, pub.List.Sequence);
}

// Every row's decision reaches the run log, as in the HEAD check: the
// times compared, a name the list does not hold, a name the rules refused.
TEST_F(ManifestRun, EveryRowsDecisionIsLogged) {
  state.Settings.FileNames.push_back("a:b.dll");
  state.Settings.RefusedNames = {3};
  test::CapturedLog log;
  Run();

  std::vector<std::string> rows = log.Messages("check");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().rfind("vxupdate.manifest: signature valid", 0), 0u) << rows.front();
  rows.erase(rows.begin());
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "A.dll: newer on the server, to fetch, 5 bytes (server 2024-06-01 10:20:45 UTC, local "
                      "2023-01-01 08:00:00 UTC, compared to the minute)",
                      "readme.txt: newer on the server, to fetch, 6 bytes (server 2024-06-01 10:20:45 UTC, "
                      "local no copy, compared to the minute)",
                      "gone.dll: not in the signed list, not fetched",
                      "a:b.dll: refused by the name rules (it holds ':', which no name may hold), never "
                      "requested, not fetched",
                  }));
}

TEST_F(ManifestRun, CurrentLocalCopiesAreNotFetched) {
  dir.Write("A.dll", "local a", kFresh);
  Run();
  EXPECT_EQ(dir.Read("A.dll"), "local a");
  EXPECT_FALSE(Requested("GET /a.dll"));
  EXPECT_EQ(dir.Read("readme.txt"), "l1\r\nl2\r\n");
}

// Every way the list can fail: nothing is fetched or installed, every row is
// "no such file", and the cause is named once.
struct RefusalCase {
  const char* Name;
  std::function<void(ManifestRun&)> Arrange;
  ManifestProblem Problem;
  bool OtherKey = false;
};

class ManifestRefusal : public ManifestRun, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ManifestRefusal, InstallsNothingAndNamesTheCauseOnce) {
  GetParam().Arrange(*this);
  if (GetParam().OtherKey) {
    Run(NewKey());
  } else {
    Run();
  }

  ExpectNothingInstalled();
  EXPECT_EQ(host.ManifestProblems, std::vector<ManifestProblem>{GetParam().Problem});
  EXPECT_FALSE(Requested("GET /a.dll"));
  EXPECT_FALSE(Requested("HEAD /a.dll"));
  ASSERT_EQ(state.Work.Entries.size(), 3u);
  for (const UpdateEntry& e : state.Work.Entries) EXPECT_EQ(e.StatusText, texts::kStatusNoFile) << e.Name;
  EXPECT_FALSE(state.Work.AcceptedManifest.has_value());
}

const RefusalCase kRefusals[] = {
    {"ListByteChanged", [](ManifestRun& t) { t.tamper = [&t] { t.pub.Text[30] ^= 1; }; },
     ManifestProblem::BadSignature},
    {"SignatureMissing", [](ManifestRun& t) { t.pub.NoSignature = true; }, ManifestProblem::BadSignature},
    {"SignatureTruncated", [](ManifestRun& t) { t.tamper = [&t] { t.pub.Signature.pop_back(); }; },
     ManifestProblem::BadSignature},
    {"SignedByAnotherKey", [](ManifestRun&) {}, ManifestProblem::BadSignature, true},
    {"KeySettingMalformed", [](ManifestRun& t) { t.state.Settings.PublicKey.reset(); },
     ManifestProblem::BadSignature},
    {"Expired", [](ManifestRun& t) { t.pub.List.Expires = NowUtc() - 10 * kTicksPerMinute; },
     ManifestProblem::Expired},
    {"OlderPublication",
     [](ManifestRun& t) {
       WriteAcceptedSequence(AcceptedSequencePath(t.state.Settings.AppDir), t.pub.List.Sequence + 1);
     },
     ManifestProblem::OlderPublication},
    // Taken for "nothing accepted yet", these switched the replay guard off.
    {"StoredSequenceDamaged",
     [](ManifestRun& t) {
       WriteWholeFile(AcceptedSequencePath(t.state.Settings.AppDir), "vxupdate-accepted-sequence x\n");
     },
     ManifestProblem::OlderPublication},
    {"FolderAtTheStoredSequence",
     [](ManifestRun& t) { CreateFolders(AcceptedSequencePath(t.state.Settings.AppDir)); },
     ManifestProblem::OlderPublication},
    {"NoListOnTheServer", [](ManifestRun& t) { t.pub.NoList = true; }, ManifestProblem::Unavailable},
    {"SignedTextOfAnotherVersion", [](ManifestRun& t) { t.pub.Text = "vxupdate-manifest 3\n"; },
     ManifestProblem::Unavailable},
    {"ListLargerThanTheCap",
     [](ManifestRun& t) {
       t.pub.Text = std::string(kMaxManifestBytes + 1, 'x');
       t.pub.Signature = "unused";
     },
     ManifestProblem::Unavailable},
};

INSTANTIATE_TEST_SUITE_P(Cases, ManifestRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

// A served file that differs from its line fails the download pass: nothing
// is installed, not even the files that did match, and the user is told once.
struct AlteredCase {
  const char* Name;
  std::function<void(ManifestRun&)> Arrange;
};

class AlteredFile : public ManifestRun, public ::testing::WithParamInterface<AlteredCase> {};

TEST_P(AlteredFile, FailsTheDownloadAndInstallsNothing) {
  GetParam().Arrange(*this);
  Run();

  ExpectNothingInstalled();
  EXPECT_EQ(host.ManifestProblems, std::vector<ManifestProblem>{ManifestProblem::FileAltered});
  EXPECT_FALSE(dir.Exists("Update\\receiving.vxpart\\a.dll.vxpart"));
}

const AlteredCase kAltered[] = {
    {"OneByteChanged", [](ManifestRun& t) { t.tamper = [&t] { t.pub.Files["a.dll"][2] ^= 1; }; }},
    {"SizeThatLies", [](ManifestRun& t) { t.pub.List.Entries[0].Size += 1; }},
    {"TextFileChanged", [](ManifestRun& t) { t.tamper = [&t] { t.pub.Files["readme.txt"] = "l1\nl3\n"; }; }},
    // The list vouches for readme.txt under another name only.
    {"FetchedNameNotListed",
     [](ManifestRun& t) {
       t.state.Settings.FileNames = {"A.dll", "docs\\readme.txt"};
       t.pub.List.Entries[1].Path = "docs/readme.txt";
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, AlteredFile, ::testing::ValuesIn(kAltered),
                         [](const ::testing::TestParamInfo<AlteredCase>& info) { return info.param.Name; });

// A record of accepted lists that cannot be read refuses every list, the
// newest included, until it is repaired; then the next list is accepted.
TEST_F(ManifestRun, UnreadableStoredSequenceRefusesUntilRepaired) {
  const std::string path = AcceptedSequencePath(state.Settings.AppDir);
  ASSERT_TRUE(WriteWholeFile(path, "garbage"));
  pub.List.Sequence = UINT64_MAX;
  Run();
  ExpectNothingInstalled();
  EXPECT_EQ(host.ManifestProblems, std::vector<ManifestProblem>{ManifestProblem::OlderPublication});
  EXPECT_EQ(ReadWholeFile(path), std::optional<std::string>("garbage")) << "left for the administrator";

  ASSERT_TRUE(WriteAcceptedSequence(path, pub.List.Sequence - 1));
  host.ManifestProblems.clear();
  state.Work.Entries.clear();
  Run();
  EXPECT_TRUE(host.ManifestProblems.empty());
  EXPECT_EQ(dir.Read("A.dll"), "new a");
  EXPECT_EQ(ReadAcceptedSequence(path).Value, pub.List.Sequence);
}

// Format 2: one list request, the files fetched as objects, and the list
// deciding both ways.
class OneFileRun : public ManifestRun {
 public:
  void SetUp() override {
    ManifestRun::SetUp();
    pub.OneFile = true;
    pub.List.Format = 2;
    pub.List.Scope = "sales";
    state.Settings.Scope = DeskScope{"sales", true};
  }
};

TEST_F(OneFileRun, InstalledFromOneListRequestAndObjects) {
  Run();

  EXPECT_TRUE(host.ManifestProblems.empty());
  EXPECT_EQ(dir.Read("A.dll"), "new a");
  EXPECT_EQ(GetLastWriteTime(dir.Path("A.dll")), CutToMinute(kFresh));
  EXPECT_EQ(dir.Read("readme.txt"), "l1\r\nl2\r\n");
  const std::vector<std::string> expected = {"GET /vxupdate.manifest", "GET " + ObjectPath("new a"),
                                             "GET " + ObjectPath("l1\nl2\n")};
  EXPECT_EQ(server->RequestLines(), expected);
  EXPECT_EQ(ReadAcceptedSequence(AcceptedSequencePath(state.Settings.AppDir)).Value, pub.List.Sequence);
}

// Rollback: a list older than the local copies still decides. Each copy
// that is not what its line says is fetched and takes the line's minute;
// a copy that is, to the minute and (byte for byte) in size, is left alone.
TEST_F(OneFileRun, TheListDecidesNewerOrOlder) {
  const FileTime kListTime = kOld - 3 * 24 * 60 * kTicksPerMinute;
  pub.Files = {{"a.dll", "v1 a"}, {"b.dll", "v1 b"}, {"c.dll", "v1 c"}, {"readme.txt", "l1\n"}};
  pub.List.Entries.clear();
  for (const auto& [name, bytes] : pub.Files) pub.List.Entries.push_back(Line(name, bytes, kListTime));
  state.Settings.FileNames = {"A.dll", "b.dll", "c.dll", "readme.txt"};
  dir.Write("A.dll", "v2 a", kFresh);                            // newer build: rolled back
  dir.Write("b.dll", "v1 b", kListTime + 30 * kTicksPerSecond);  // same minute, same size: current
  dir.Write("c.dll", "v1 c, changed", kListTime);                // changed by hand, time kept: size differs
  dir.Write("readme.txt", "l1\r\n", kListTime);  // converted line ends: its size does not count
  test::CapturedLog log;
  Run();

  EXPECT_TRUE(host.ManifestProblems.empty());
  EXPECT_EQ(dir.Read("A.dll"), "v1 a");
  EXPECT_EQ(GetLastWriteTime(dir.Path("A.dll")), CutToMinute(kListTime));
  EXPECT_EQ(dir.Read("c.dll"), "v1 c");
  EXPECT_EQ(dir.Read("b.dll"), "v1 b");
  EXPECT_FALSE(Requested("GET " + ObjectPath("v1 b")));
  EXPECT_FALSE(Requested("GET " + ObjectPath("l1\n")));
  EXPECT_EQ(dir.Read("readme.txt"), "l1\r\n");
  const std::vector<std::string> rows = log.Messages("check");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1],
            "A.dll: differs from the signed list, to fetch, 4 bytes (list 2022-12-29 08:00:00 UTC, local "
            "2024-06-01 10:20:45 UTC, compared to the minute; size 4, local 4)");
  EXPECT_EQ(rows[2],
            "b.dll: as the signed list (list 2022-12-29 08:00:00 UTC, local 2022-12-29 08:00:30 UTC, "
            "compared to the minute; size 4, local 4)");
  EXPECT_EQ(rows[3],
            "c.dll: differs from the signed list, to fetch, 4 bytes (list 2022-12-29 08:00:00 UTC, local "
            "2022-12-29 08:00:00 UTC, compared to the minute; size 4, local 13)");

  // The next run finds every copy as its line says.
  server.reset();
  state.Work.Entries.clear();
  Run();
  for (const auto& [name, bytes] : pub.Files) EXPECT_FALSE(Requested("GET " + ObjectPath(bytes))) << name;
}

class OneFileRefusal : public OneFileRun, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OneFileRefusal, InstallsNothingAndNamesTheCauseOnce) {
  GetParam().Arrange(*this);
  if (GetParam().OtherKey) {
    Run(NewKey());
  } else {
    Run();
  }

  ExpectNothingInstalled();
  EXPECT_EQ(host.ManifestProblems, std::vector<ManifestProblem>{GetParam().Problem});
  EXPECT_EQ(server->RequestLines(), std::vector<std::string>{"GET /vxupdate.manifest"});
  EXPECT_FALSE(state.Work.AcceptedManifest.has_value());
}

// The signature line of another publication of the same key and folder.
void TakeSignatureLineOfAnother(ManifestRun& t) {
  Manifest other = t.pub.List;
  other.Sequence += 1;
  std::string error;
  t.pub.Signature = *t.key.Sign(WriteManifest(other), error);
}

const RefusalCase kOneFileRefusals[] = {
    {"ListByteChanged", [](ManifestRun& t) { t.tamper = [&t] { t.pub.Text[30] ^= 1; }; },
     ManifestProblem::BadSignature},
    {"SignatureLineOfAnotherPublication", TakeSignatureLineOfAnother, ManifestProblem::BadSignature},
    {"NoSignatureLine", [](ManifestRun& t) { t.pub.NoSignature = true; }, ManifestProblem::BadSignature},
    {"SignatureLineCut",
     [](ManifestRun& t) { t.tamper = [&t] { t.pub.Text.erase(t.pub.Text.size() - 5, 4); }; },
     ManifestProblem::BadSignature},
    {"SignedByAnotherKey", [](ManifestRun&) {}, ManifestProblem::BadSignature, true},
    {"AnotherFoldersList", [](ManifestRun& t) { t.pub.List.Scope = "stock"; }, ManifestProblem::BadSignature},
    {"DeskWithoutScope",
     [](ManifestRun& t) {
       t.state.Settings.Scope = DeskScope{"", true};
     },
     ManifestProblem::BadSignature},
    {"Expired", [](ManifestRun& t) { t.pub.List.Expires = NowUtc() - 10 * kTicksPerMinute; },
     ManifestProblem::Expired},
    {"OlderPublication",
     [](ManifestRun& t) {
       WriteAcceptedSequence(AcceptedSequencePath(t.state.Settings.AppDir), t.pub.List.Sequence + 1);
     },
     ManifestProblem::OlderPublication},
};

INSTANTIATE_TEST_SUITE_P(Cases, OneFileRefusal, ::testing::ValuesIn(kOneFileRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

// A desk that set its scope takes no unscoped format-1 list: it could be any
// folder's under the same key.
TEST_F(ManifestRun, ScopeSetRefusesAFormat1List) {
  state.Settings.Scope = DeskScope{"sales", false};
  test::CapturedLog log;
  Run();
  ExpectNothingInstalled();
  EXPECT_EQ(host.ManifestProblems, std::vector<ManifestProblem>{ManifestProblem::BadSignature});
  bool named = false;
  for (const std::string& line : log.Messages("check")) {
    named = named || line.find("a format-1 list names no folder") != std::string::npos;
  }
  EXPECT_TRUE(named);
}

TEST_F(OneFileRun, AnotherFoldersListIsNamedInTheLog) {
  pub.List.Scope = "stock";
  test::CapturedLog log;
  Run();
  const std::vector<std::string> rows = log.Messages("check");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(
      rows.front(),
      "vxupdate.manifest: refused (list of another server folder (scope \"stock\", this desk's \"sales\" "
      "from the last folder of [SERVER] URL)); nothing is fetched or installed");
}

// An object whose bytes are not its line's fails as a file of format 1 does.
TEST_F(OneFileRun, AlteredObjectInstallsNothing) {
  tamper = [this] { pub.Files["a.dll"][0] ^= 1; };
  Run();
  ExpectNothingInstalled();
  EXPECT_EQ(host.ManifestProblems, std::vector<ManifestProblem>{ManifestProblem::FileAltered});
}

}  // namespace
}  // namespace vx
