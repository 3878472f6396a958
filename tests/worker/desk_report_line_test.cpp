// The desk's report on the wire: the run's list request, or its first HEAD,
// carries the header and no other request does; the run's end is recorded
// and the next contact reports it; [SERVER] REPORT=off sends nothing.
#include "worker/desk_report_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/desk_state.h"
#include "support/scripted_server.h"
#include "support/worker_fixture.h"
#include "sys/machine_identity.h"
#include "vx_version.h"
#include "worker/update_worker.h"

namespace vx {
namespace {

using test::RecordingHost;
using test::ScriptedConnection;
using test::ScriptedServer;
using test::TempAppDir;

constexpr char kHeader[] = "\r\nVxUpdate-Desk: ";

// Every request gets a kept-alive 404.
void AnswerNotFound(ScriptedConnection& c) {
  while (!c.ReadRequest().empty()) {
    if (!c.Write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")) return;
  }
}

// The header's value in one request head; "" when it has none.
std::string ReportIn(const std::string& request) {
  const std::size_t at = request.find(kHeader);
  if (at == std::string::npos) return {};
  const std::size_t from = at + sizeof(kHeader) - 1;
  return request.substr(from, request.find("\r\n", from) - from);
}

class DeskReportRun : public ::testing::Test {
 protected:
  void SetUp() override { http.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(5)); }

  // One run against the server; the request heads it sent.
  std::vector<std::string> Run(bool manifestMode, bool report = true) {
    const std::size_t before = server.Requests().size();
    test::WorkerRun run;
    run.Settings.AppDir = dir.AppDir();
    run.Settings.OwnName = "VxUpdate.exe";
    run.Settings.BaseURL = server.Url();
    run.Settings.FileNames = {"a.dll", "b.dll"};
    run.Settings.ManifestMode = manifestMode;
    run.Settings.Scope.Name = "shop";
    run.Settings.Ring = "Early";
    run.Settings.DeskReport = report;
    RecordingHost host;
    UpdateWorker(run.Settings, run.Work, run.Cancel, host, http).RunPasses();
    const std::vector<std::string> all = server.Requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }

  std::string ExpectedReport(const char* last) const {
    return "id=" + DeskId(ReadMachineIdentity().Value, "shop") +
           "; v=" VX_VERSION_TEXT "; seq=0; ring=early; bucket=-; last=" + last;
  }

  TempAppDir dir;
  ScriptedServer server{AnswerNotFound};
  net::HttpClient http;
};

TEST_F(DeskReportRun, FirstHeadCarriesTheReportAndTheNextContactTheOutcome) {
  const std::vector<std::string> first = Run(false);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(ReportIn(first[0]), ExpectedReport("none")) << first[0];
  EXPECT_EQ(ReportIn(first[1]), "") << "only the run's first request reports";
  // No file on the server: nothing to fetch.
  EXPECT_EQ(ReadDeskState(DeskStatePath(dir.AppDir())).Last, DeskOutcome::Current);
  const std::vector<std::string> second = Run(false);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(ReportIn(second[0]), ExpectedReport("current"));
  // The header changes nothing a cache keys on.
  EXPECT_EQ(first[0].substr(0, first[0].find("\r\n")), second[0].substr(0, second[0].find("\r\n")));
  EXPECT_NE(first[0].find("User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"), std::string::npos);
}

TEST_F(DeskReportRun, ListRequestReportsAndARefusedListIsTheNextContactsLast) {
  const std::vector<std::string> first = Run(true);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].substr(0, 23), "GET /vxupdate.manifest ");
  EXPECT_EQ(ReportIn(first[0]), ExpectedReport("none"));
  const std::vector<std::string> second = Run(true);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(ReportIn(second[0]), ExpectedReport("no-list"));
}

TEST_F(DeskReportRun, ReportOffSendsNoHeaderButKeepsTheRecord) {
  for (const std::string& request : Run(false, false)) EXPECT_EQ(request.find(kHeader), std::string::npos);
  for (const std::string& request : Run(true, false)) EXPECT_EQ(request.find(kHeader), std::string::npos);
  EXPECT_EQ(ReadDeskState(DeskStatePath(dir.AppDir())).Last, DeskOutcome::ListUnavailable);
}

}  // namespace
}  // namespace vx
