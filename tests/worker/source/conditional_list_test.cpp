// The conditional request of the signed list against a scripted server that
// answers If-None-Match itself: the kept list is judged again on 304, a
// changed list is taken whole, and a kept list that fails a check, or is
// damaged, costs one unconditional request.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "keys/signing_key.h"
#include "support/captured_log.h"
#include "support/scripted_server.h"
#include "support/worker_fixture.h"
#include "sys/local_time.h"
#include "trust/accepted_sequence.h"
#include "trust/kept_list.h"
#include "trust/manifest.h"
#include "trust/sha256.h"
#include "worker/source/manifest_check.h"

namespace vx {
namespace {

using namespace std::chrono_literals;

// The list the server holds now, its tag, and every request head it read.
class ListServer {
 public:
  // The handler serves one connection for as long as requests arrive, so a client may reuse it. An
  // empty request or a failed write ends the loop.
  ListServer()
      : server_([this](test::ScriptedConnection& c) {
          for (;;) {
            const std::string request = c.ReadRequest();
            if (request.empty() || !c.Write(Answer(request))) return;
          }
        }) {}

  // Text and tag change under one lock, so no answer can pair the new list with the old tag.
  void Publish(std::string text, std::string tag) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    tag_ = std::move(tag);
  }
  // Answer 304 to the next conditional request whatever it names.
  void AlwaysUnchanged() {
    // Nothing clears this flag: from here on every conditional request gets 304, while one without
    // If-None-Match still receives the whole list.
    std::lock_guard lock(mutex_);
    alwaysUnchanged_ = true;
  }
  std::string BaseUrl() const { return server_.Url(); }
  std::vector<std::string> Requests() const { return server_.Requests(); }

 private:
  // Runs in the server's handler and takes the lock itself, so it must not be called with mutex_
  // already held. The tag is compared up to the line end, which keeps a longer tag that merely
  // begins the same from matching.
  std::string Answer(const std::string& request) {
    std::lock_guard lock(mutex_);
    const bool conditional = request.find("\r\nIf-None-Match: ") != std::string::npos;
    if (conditional &&
        (alwaysUnchanged_ || request.find("\r\nIf-None-Match: " + tag_ + "\r\n") != std::string::npos))
      return "HTTP/1.1 304 Not Modified\r\nETag: " + tag_ + "\r\n\r\n";
    return "HTTP/1.1 200 OK\r\nETag: " + tag_ + "\r\nContent-Length: " + std::to_string(text_.size()) +
           "\r\n\r\n" + text_;
  }

  std::mutex mutex_;
  std::string text_;
  std::string tag_;
  bool alwaysUnchanged_ = false;
  // Declared last, so it is built after the mutex and texts its handler uses, and destroyed before
  // them.
  test::ScriptedServer server_;
};

// Throws instead of using ASSERT, which needs a function returning void; this one returns the key
// and initialises a fixture member.
publish::SigningKey NewKey() {
  std::string error;
  auto key = publish::SigningKey::Generate(error);
  if (!key) throw std::runtime_error("no key: " + error);
  return std::move(*key);
}

// Each test gets its own key, folder and server. Start() runs one fetch of the list as a new run
// of the worker would, and RequestsSince() shows what that run asked the server.
class ConditionalList : public ::testing::Test {
 public:
  void SetUp() override {
    state.Settings.AppDir = dir.AppDir();
    state.Settings.OwnName = "VxUpdate.exe";
    state.Settings.ManifestMode = true;
    state.Settings.PublicKey = key.Public();
    // The scope has to agree with the "sales" that Signed() writes into each list.
    state.Settings.Scope = DeskScope{"sales", true};
    state.Settings.BaseURL = server.BaseUrl();
    http.SetTimeouts(5s, 5s);
  }

  // Builds a list with one entry, a one-byte file "a", whose size and digest agree. The signature
  // covers the text exactly as WriteManifest returned it and is appended afterwards, so a later
  // edit of the text no longer fits it.
  std::string Signed(std::uint64_t sequence, FileTime expires) {
    Manifest list;
    list.Format = kSignedManifestVersion;
    list.Sequence = sequence;
    list.Expires = expires;
    list.Scope = "sales";
    ManifestEntry line;
    line.Path = "a.dll";
    line.Size = 1;
    line.LastWrite = CivilToFileTime({2024, 6, 1, 10, 20, 45});
    line.Digest = *Sha256Of("a");
    list.Entries.push_back(line);
    const std::string text = WriteManifest(list);
    std::string error;
    return text + SignatureLine(*key.Sign(text, error));
  }

  // Clearing Work leaves the files in AppDir as the way a list from an earlier start can be known
  // to this one.
  ManifestOutcome Start() {
    state.Work = {};
    return FetchManifest(state.Settings, state.Work, http);
  }

  // The requests of the last start: the request lines and their conditions.
  std::vector<std::string> RequestsSince(std::size_t before) const {
    std::vector<std::string> shown;
    const auto all = server.Requests();
    for (std::size_t i = before; i < all.size(); ++i) {
      const std::string& r = all[i];
      std::string line = r.substr(0, r.find(" HTTP/1.1"));
      const std::size_t tag = r.find("If-None-Match: ");
      // "If-None-Match: " is 15 characters long, so the text from tag + 15 to the line end is the
      // bare tag, quotes included, such as "v1".
      if (tag != std::string::npos)
        line += " if-none-match " + r.substr(tag + 15, r.find("\r\n", tag) - tag - 15);
      shown.push_back(line);
    }
    return shown;
  }

  // A negative count gives a time in the past: InDays(-1) makes a list that expired yesterday.
  FileTime InDays(int days) const { return NowUtc() + days * 24 * 60 * kTicksPerMinute; }

  publish::SigningKey key = NewKey();
  test::TempAppDir dir;
  test::WorkerRun state;
  net::HttpClient http;
  ListServer server;
};

TEST_F(ConditionalList, AnUnchangedListIsJudgedFromTheKeptCopyAfterOneSmallReply) {
  const std::string list = Signed(20240601102045, InDays(7));
  server.Publish(list, "\"v1\"");
  ASSERT_EQ(Start().Result, ManifestOutcome::Kind::Accepted);
  // Nothing is kept before the first start, so its request carries no condition.
  EXPECT_EQ(RequestsSince(0), std::vector<std::string>{"GET /vxupdate.manifest"});
  // The list is kept byte for byte with its signature line, which lets the next start check it
  // again.
  EXPECT_EQ(dir.Read("Update\\vxupdate.kept"), list);

  test::CapturedLog log;
  ASSERT_EQ(Start().Result, ManifestOutcome::Kind::Accepted);
  EXPECT_EQ(RequestsSince(1), std::vector<std::string>{"GET /vxupdate.manifest if-none-match \"v1\""});
  // Start() emptied Work and a 304 has no body, so this manifest can only come from the kept copy.
  ASSERT_TRUE(state.Work.AcceptedManifest);
  EXPECT_EQ(state.Work.AcceptedManifest->Sequence, 20240601102045u);
  const auto lines = log.Messages("check");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "vxupdate.manifest: list unchanged (304); the kept copy is checked as if just fetched");
  // rfind with position 0 tests for a prefix; the rest of the line may vary.
  EXPECT_EQ(lines[1].rfind("vxupdate.manifest: signature valid, sequence 20240601102045", 0), 0u) << lines[1];
}

TEST_F(ConditionalList, ARepublishedListIsFetchedWholeAndKeptInstead) {
  server.Publish(Signed(20240601102045, InDays(7)), "\"v1\"");
  ASSERT_EQ(Start().Result, ManifestOutcome::Kind::Accepted);
  const std::string next = Signed(20240602000000, InDays(7));
  server.Publish(next, "\"v2\"");
  ASSERT_EQ(Start().Result, ManifestOutcome::Kind::Accepted);
  // One request is enough: "v1" no longer matches the server's tag, so the reply to the
  // conditional request already carries the new list.
  EXPECT_EQ(RequestsSince(1), std::vector<std::string>{"GET /vxupdate.manifest if-none-match \"v1\""});
  EXPECT_EQ(state.Work.AcceptedManifest->Sequence, 20240602000000u);
  EXPECT_EQ(dir.Read("Update\\vxupdate.kept"), next);
  EXPECT_EQ(ReadAcceptedSequence(AcceptedSequencePath(dir.AppDir())).Value, 20240602000000u);
  ASSERT_EQ(Start().Result, ManifestOutcome::Kind::Accepted);
  // The tag is replaced together with the list, otherwise this start would still ask with "v1".
  EXPECT_EQ(RequestsSince(2), std::vector<std::string>{"GET /vxupdate.manifest if-none-match \"v2\""});
}

// The kept list fails its checks after a 304 (expired, or replaced by a
// hand-put older list the server calls unchanged): one unconditional request
// follows, and its list alone decides.
TEST_F(ConditionalList, AKeptListThatFailsACheckCostsOneUnconditionalRequest) {
  struct Case {
    const char* what;
    bool serverListGood;
  };
  for (const Case c :
       {Case{"the server's list is good", true}, Case{"the server's list is expired too", false}}) {
    // A new folder for each case: in a shared one the second case would begin with sequence
    // 20240602000000 already accepted, above the 20240601102045 of its own list.
    test::TempAppDir fresh;
    state.Settings.AppDir = fresh.AppDir();
    // Signed 30 days ago, expired yesterday; kept by a start before then.
    const std::string expired = Signed(20240601102045, InDays(-1));
    const auto digest = Sha256Of(expired);
    fresh.Write("Update\\vxupdate.kept", expired);
    // The digest must be that of the kept text. With another one the pair would count as damaged
    // and the conditional request expected below would not go out.
    fresh.Write("Update\\vxupdate.kept.validators", FormatKeptValidators(DigestHex(*digest), {"\"v1\"", ""}));
    const std::string good = Signed(20240602000000, InDays(7));
    server.Publish(c.serverListGood ? good : expired, "\"v1\"");
    server.AlwaysUnchanged();
    // Both cases use the same server, so its earlier requests have to be skipped.
    const std::size_t before = server.Requests().size();
    test::CapturedLog log;
    const ManifestOutcome outcome = Start();
    EXPECT_EQ(RequestsSince(before), (std::vector<std::string>{"GET /vxupdate.manifest if-none-match \"v1\"",
                                                               "GET /vxupdate.manifest"}))
        << c.what;
    const auto lines = log.Messages("check");
    // The first line reports the 304 and the second the refusal of the kept copy. What follows
    // depends on the case, so only a minimum is required.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find("kept copy refused ("), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("expir"), std::string::npos) << lines[1];
    if (c.serverListGood) {
      EXPECT_EQ(outcome.Result, ManifestOutcome::Kind::Accepted) << c.what;
      EXPECT_EQ(fresh.Read("Update\\vxupdate.kept"), good);
    } else {
      EXPECT_EQ(outcome.Result, ManifestOutcome::Kind::Refused) << c.what;
      EXPECT_EQ(outcome.Problem, ManifestProblem::Expired) << c.what;
      // A refused list is not kept, and the expired copy is gone as well, so the next start has
      // nothing to ask with.
      EXPECT_FALSE(fresh.Exists("Update\\vxupdate.kept")) << c.what;
    }
  }
}

// A kept pair that does not hold together is no kept list: the request goes
// out unconditional, once.
TEST_F(ConditionalList, ADamagedKeptListLeadsToOneUnconditionalRequest) {
  const std::string list = Signed(20240601102045, InDays(7));
  server.Publish(list, "\"v1\"");
  ASSERT_EQ(Start().Result, ManifestOutcome::Kind::Accepted);
  // Cut in half, extended by a line, and empty: none of them has the digest stored beside the
  // list. Each accepted start writes the sound list back, so every round damages a good pair.
  const std::string damaged[] = {list.substr(0, list.size() / 2), list + "file b.dll 1 x\n", ""};
  for (const std::string& bytes : damaged) {
    dir.Write("Update\\vxupdate.kept", bytes);
    const std::size_t before = server.Requests().size();
    ASSERT_EQ(Start().Result, ManifestOutcome::Kind::Accepted);
    EXPECT_EQ(RequestsSince(before), std::vector<std::string>{"GET /vxupdate.manifest"});
    EXPECT_EQ(dir.Read("Update\\vxupdate.kept"), list);
  }
  // Now the list is intact and its companion is wrong: "00" is not the digest of the kept text, so
  // the tag beside it goes unused.
  dir.Write("Update\\vxupdate.kept.validators", "vxupdate-kept-list 1\nsha256 00\netag \"v1\"\n");
  const std::size_t before = server.Requests().size();
  ASSERT_EQ(Start().Result, ManifestOutcome::Kind::Accepted);
  EXPECT_EQ(RequestsSince(before), std::vector<std::string>{"GET /vxupdate.manifest"});
}

// Checks the exact written form, reads it back, and then refuses texts that differ from a valid
// one in a single respect.
TEST(KeptValidators, ReadOnlyInTheirOwnForm) {
  const std::string hex(64, 'a');
  const std::string good = FormatKeptValidators(hex, {"\"v1\"", "Tue, 15 Dec 2026 03:04:05 GMT"});
  EXPECT_EQ(good, "vxupdate-kept-list 1\nsha256 " + hex +
                      "\netag \"v1\"\nlast-modified Tue, 15 Dec 2026 03:04:05 GMT\n");
  const auto parsed = ParseKeptValidators(good);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->DigestHex, hex);
  EXPECT_EQ(parsed->Validators.ETag, "\"v1\"");
  const std::string head = "vxupdate-kept-list 1\nsha256 " + hex + "\n";
  // The empty text is spelled as std::string because a braced list in a range-for needs one
  // element type. The digest of capital letters shows that only lower-case hex is accepted.
  for (const std::string& bad : {
           std::string(""),
           head,                                 // nothing to ask with
           head + "etag \"v1\"",                 // no LF at the end
           head + "etag \"v1\"\netag \"v2\"\n",  // twice
           head + "etag \"a\r\"\n",              // a byte that could end a header
           head + "Etag \"v1\"\n",               // an unknown key
           "vxupdate-kept-list 2\nsha256 " + hex + "\netag \"v1\"\n",
           "vxupdate-kept-list 1\nsha256 " + std::string(64, 'A') + "\netag \"v1\"\n",
           "vxupdate-kept-list 1\netag \"v1\"\nsha256 " + hex + "\n",  // the digest first
       }) {
    EXPECT_FALSE(ParseKeptValidators(bad)) << bad;
  }
}

}  // namespace
}  // namespace vx
