// A signed object whose transfer is cut carries on at the next try, over a
// scripted loopback server and real files: what is kept, what the next
// request asks, and every way a continuation can go wrong ending with the
// object fetched whole once and correct.
#include "worker/fetch/resumed_transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/app_paths.h"
#include "support/scripted_server.h"
#include "support/worker_fixture.h"
#include "sys/files.h"
#include "trust/sha256.h"
#include "worker/install/install_journal.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using test::ScriptedConnection;
using test::ScriptedServer;
using test::TempAppDir;

// Runs ReceiveResumable against an ObjectServer whose fields script its answers, with the fixture
// holding the folder, entry and client that successive tries share. CutOnce leaves a 60,000-byte
// part and its record on disk, and a later call starts from those files, not from anything in
// memory. Results are judged by the StageResult, the files left behind and the request text the
// server logged. Bodies come from a generator with a fixed seed, so the entry's digest and the
// served bytes agree from try to try.
std::string Body(std::size_t size) {
  std::string out;
  std::uint32_t x = 2463534242u;
  while (out.size() < size) {
    // The state must not be zero, since these shifts would then give zero for ever. A longer body
    // begins with the bytes of a shorter one.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out += static_cast<char>(x & 0xFF);
  }
  return out;
}

const std::string kBody = Body(100 * 1000);
constexpr std::size_t kCutAt = 60 * 1000;

// How the scripted server answers a request with a Range.
enum class Ranges { Honoured, Ignored, WrongRange, NotSatisfiable };

struct ObjectServer {
  Ranges ranges = Ranges::Honoured;
  std::string etag = "\"obj-1\"";
  std::string served = kBody;
  int cutConnections = 0;  // the first ones send only kCutAt bytes of a whole body
  bool chunkedBroken = false;
  // Declared last, so the fields its handler reads through `this` are set up before it and
  // destroyed after it. Tests change those fields before the first request.
  ScriptedServer server{[this](ScriptedConnection& c) { Serve(c); }};

  std::string Url() const { return server.Url("objects/x"); }
  std::vector<std::string> Requests() const { return server.Requests(); }

  void Serve(ScriptedConnection& c) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    // An empty etag leaves the header out altogether instead of sending one without a value.
    const std::string tag = etag.empty() ? "" : "ETag: " + etag + "\r\n";
    const std::size_t at = request.find("\r\nRange: bytes=");
    if (at != std::string::npos && ranges != Ranges::Ignored) {
      // 15 is the length of the text searched for, line break included; stoul stops at the dash,
      // so "60000-" gives 60000.
      const std::size_t from = std::stoul(request.substr(at + 15));
      const std::string total = std::to_string(served.size());
      // The last position is inclusive: from 60000 this reads "bytes 60000-99999/100000", and
      // 40,000 bytes follow.
      std::string range =
          "bytes " + std::to_string(from) + "-" + std::to_string(served.size() - 1) + "/" + total;
      if (ranges == Ranges::NotSatisfiable) {
        c.Write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + total +
                "\r\nContent-Length: 0\r\n\r\n");
      } else {
        // Only the header lies: it says "bytes 59999-100000/100000" while the body still starts at
        // byte 60000.
        if (ranges == Ranges::WrongRange)
          range = "bytes " + std::to_string(from - 1) + "-" + total + "/" + total;
        const std::string rest = served.substr(from);
        c.Write("HTTP/1.1 206 Partial Content\r\n" + tag + "Content-Range: " + range +
                "\r\nContent-Length: " + std::to_string(rest.size()) + "\r\n\r\n" + rest);
      }
    } else if (chunkedBroken) {
      // The first chunk is sound, hex 10 being its 16 bytes; "zz" is then no chunk size, so the
      // framing breaks after some data has arrived.
      c.Write("HTTP/1.1 200 OK\r\n" + tag +
              "Transfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\nzz\r\n");
    } else {
      const bool cut = c.Index() < cutConnections;
      // The length promised is that of the whole body even when the bytes are cut, which is how
      // the client can tell that 40,000 are missing.
      c.Write("HTTP/1.1 200 OK\r\n" + tag + "Content-Length: " + std::to_string(served.size()) + "\r\n\r\n" +
              served.substr(0, cut ? kCutAt : served.size()));
      if (cut) return;
    }
    c.Pause(200ms);
  }
};

// Members are public because the case lambdas reach them through a ResumedTransfer reference,
// which protected access would not allow from a derived test class.
class ResumedTransfer : public ::testing::Test {
 public:
  void SetUp() override {
    line.Path = "objects/x";
    line.Size = static_cast<std::int64_t>(kBody.size());
    line.Digest = *Sha256Of(kBody);
    // Receive opens its partial file in this folder, so it has to exist before the first try.
    ASSERT_TRUE(CreateFolders(paths::ReceivingFolder(dir.AppDir())));
    http.SetTimeouts(2s, 2s);
  }

  // Makes one try for the entry as `line` stands now, so a test can switch to another object
  // between tries. Opening the part is left to ReceiveResumable through the callback, which
  // borrows locals that outlive the call.
  ResumableReceive Receive(const ObjectServer& server) {
    OutputFile file;
    const std::string url = server.Url();
    const std::string partial = paths::Partial(dir.AppDir(), name);
    ResumableReceive got =
        ReceiveResumable({dir.AppDir(), name, line, url}, http, file, [&] { return file.Open(partial); });
    // Closed before returning, as the tests go on to read the part, damage it or receive into it
    // again.
    file.Close();
    return got;
  }

  // A first try cut after kCutAt bytes: the part and its record stay.
  void CutOnce() {
    ObjectServer first;
    first.cutConnections = 1;
    const ResumableReceive got = Receive(first);
    ASSERT_EQ(got.Result, StageResult::Failed);
    ASSERT_TRUE(got.Kept) << got.Reply.Text;
    ASSERT_EQ(PartialBytes(), kBody.substr(0, kCutAt));
    ASSERT_TRUE(dir.Exists(RecordName()));
  }

  std::optional<std::string> PartialBytes() const { return dir.Read(PartialName()); }
  // Spelled out by hand, this must stay the same file that paths::Partial gives for `name` in
  // Receive.
  std::string PartialName() const { return "Update\\receiving.vxpart\\" + name + ".vxpart"; }
  std::string RecordName() const { return PartialName() + ".vxresume"; }

  TempAppDir dir;
  std::string name = "A.dll";
  ManifestEntry line;
  net::HttpClient http;
};

TEST_F(ResumedTransfer, ACutTransferCarriesOnFromWhereItStopped) {
  CutOnce();
  EXPECT_EQ(ResumableBytesHeld(dir.AppDir(), name, line), static_cast<std::int64_t>(kCutAt));
  ObjectServer next;
  const ResumableReceive got = Receive(next);
  ASSERT_EQ(got.Result, StageResult::Staged) << got.Reply.Text;
  EXPECT_EQ(PartialBytes(), kBody);
  EXPECT_FALSE(dir.Exists(RecordName()));
  ASSERT_EQ(next.Requests().size(), 1u);
  // The record is what carries the first server's tag into this request: `next` is a new server,
  // and nothing but the files links the two tries. The offset is kCutAt written out, so both
  // change together.
  EXPECT_NE(next.Requests()[0].find("\r\nRange: bytes=60000-\r\nIf-Range: \"obj-1\"\r\n"), std::string::npos)
      << next.Requests()[0];
}

// However the next server answers the continuation, the file ends up whole
// and correct, from at most one more request.
TEST_F(ResumedTransfer, EveryOtherAnswerEndsWithTheWholeObject) {
  struct Case {
    const char* what;
    std::function<void(ObjectServer&, ResumedTransfer&)> arrange;
    // One request suffices when a 200 brings the whole body in answer to the ranged one; the other
    // cases need a second, plain request.
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"range ignored: 200", [](ObjectServer& s, ResumedTransfer&) { s.ranges = Ranges::Ignored; }, 1},
      {"wrong Content-Range", [](ObjectServer& s, ResumedTransfer&) { s.ranges = Ranges::WrongRange; }, 2},
      {"416", [](ObjectServer& s, ResumedTransfer&) { s.ranges = Ranges::NotSatisfiable; }, 2},
      {"kept part damaged",
       [](ObjectServer&, ResumedTransfer& t) {
         // One flipped bit leaves the length at 60,000, so the continuation is still asked for and
         // answered properly. The damage shows only in the digest of the joined file, after which
         // the object is fetched from its start.
         std::string part = *t.PartialBytes();
         part[10] ^= 1;
         t.dir.Write(t.PartialName(), part);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own cut, because the case before ended with a whole file and no record.
    CutOnce();
    ObjectServer next;
    c.arrange(next, *this);
    const ResumableReceive got = Receive(next);
    ASSERT_EQ(got.Result, StageResult::Staged) << got.Reply.Text;
    EXPECT_EQ(PartialBytes(), kBody);
    EXPECT_FALSE(dir.Exists(RecordName()));
    const std::vector<std::string> requests = next.Requests();
    ASSERT_EQ(requests.size(), c.requests);
    EXPECT_NE(requests.front().find("\r\nRange: "), std::string::npos);
    // With one request, first and last are the same and carry the Range. With two, the last must
    // be plain, so a continuation that failed is not tried again.
    EXPECT_EQ(requests.back().find("\r\nRange: ") != std::string::npos, c.requests == 1);
  }
}

TEST_F(ResumedTransfer, APartOfAnotherObjectIsNotCarriedOn) {
  CutOnce();
  // The same generator makes the first 60,000 bytes equal to those of the kept part. The part
  // would fit, yet the new size and digest in the entry must rule it out.
  const std::string other = Body(100 * 1000 + 1);
  line.Size = static_cast<std::int64_t>(other.size());
  line.Digest = *Sha256Of(other);
  EXPECT_EQ(ResumableBytesHeld(dir.AppDir(), name, line), 0);
  ObjectServer next;
  next.served = other;
  ASSERT_EQ(Receive(next).Result, StageResult::Staged);
  // Searching for the bare word also rules out an If-Range header.
  EXPECT_EQ(next.Requests().at(0).find("Range"), std::string::npos);
  EXPECT_EQ(PartialBytes(), other);
}

TEST_F(ResumedTransfer, OnlyACutWithAStrongVersionIsKept) {
  struct Case {
    const char* what;
    std::function<void(ObjectServer&)> arrange;
    // Failed stands for a transfer that stopped short, Altered for bytes or framing that are wrong
    // although they arrived.
    StageResult result;
    bool kept;
  };
  // The first two rows are cut exactly as in CutOnce and differ from it only in the tag, so the
  // tag alone decides that nothing is kept. The altered object keeps its length, leaving the
  // digest to find it.
  const std::vector<Case> cases = {
      {"no validator", [](ObjectServer& s) { s.cutConnections = 1, s.etag = ""; }, StageResult::Failed,
       false},
      {"weak tag only", [](ObjectServer& s) { s.cutConnections = 1, s.etag = "W/\"w\""; },
       StageResult::Failed, false},
      {"ill-framed body", [](ObjectServer& s) { s.chunkedBroken = true; }, StageResult::Altered, false},
      {"altered object", [](ObjectServer& s) { s.served[5] ^= 1; }, StageResult::Altered, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectServer server;
    c.arrange(server);
    const ResumableReceive got = Receive(server);
    EXPECT_EQ(got.Result, c.result) << got.Reply.Text;
    EXPECT_EQ(got.Kept, c.kept);
    EXPECT_FALSE(dir.Exists(RecordName()));
  }
}

TEST_F(ResumedTransfer, ANewRunKeepsACutTransferAndDropsWhatIsNotOne) {
  CutOnce();
  // A part and its record count only as a pair: this is a part without a record, and the next line
  // a record without a part.
  dir.Write("Update\\receiving.vxpart\\B.dll.vxpart", "a lone part");
  dir.Write("Update\\receiving.vxpart\\C.dll.vxpart.vxresume", "a record of nothing");
  // The patch a killed run was receiving beside the kept part (paths::PatchPart).
  dir.Write(PartialName() + ".vxpart", "a patch half received");
  RecoverInterruptedInstall(dir.AppDir(), "VxUpdate.exe");
  EXPECT_TRUE(dir.Exists(PartialName()));
  EXPECT_TRUE(dir.Exists(RecordName()));
  EXPECT_FALSE(dir.Exists("Update\\receiving.vxpart\\B.dll.vxpart"));
  EXPECT_FALSE(dir.Exists("Update\\receiving.vxpart\\C.dll.vxpart.vxresume"));
  EXPECT_FALSE(dir.Exists(PartialName() + ".vxpart"));
}

TEST_F(ResumedTransfer, APartIsDroppedOnceTheRunDoesNotFetchItsName) {
  CutOnce();
  UpdateEntry fetched;
  fetched.Name = "a.DLL";  // names match in any letter case
  // This call must come before the one for B.dll, which removes the files checked here.
  DropPartsNotToFetch(dir.AppDir(), {fetched});
  EXPECT_TRUE(dir.Exists(PartialName()));
  EXPECT_TRUE(dir.Exists(RecordName()));

  UpdateEntry other;
  other.Name = "B.dll";
  // The list now lacks A.dll, so its part and record have to go together; either left alone would
  // be a stray.
  DropPartsNotToFetch(dir.AppDir(), {other});
  EXPECT_FALSE(dir.Exists(PartialName()));
  EXPECT_FALSE(dir.Exists(RecordName()));
}

}  // namespace
}  // namespace vx
