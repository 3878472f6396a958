// Times the worker's whole download pass for bench/download_bench.sh:
//   download_bench APPDIR BASEURL big              one entry "big.bin"
//   download_bench APPDIR BASEURL many COUNT       entries "f0000.bin" ...
// APPDIR ends in the separator and holds an "Update" folder. Every entry is
// Pending, so the pass fetches, stages and stamps each one as in a real run.
// Prints the in-process time in seconds; exits 1 when the pass failed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cancel_request.h"
#include "core/run_settings.h"
#include "net/http_client.h"
#include "worker/download_pass.h"
#include "worker/worker_host.h"
#include "worker/worker_state.h"

namespace {

// The window's part reduced to taking each fact at once.
class InlineHost : public vx::WorkerHost {
 public:
  void FileChecked(const vx::CheckedFile&) override {}
  void EntryReached(std::size_t, bool) override {}
  void ServerUnreachable() override {}
  void ConnectionRefusedFor(vx::net::HttpError) override {}
  void ManifestRefused(vx::ManifestProblem) override {}
  void TransferBegin(std::int64_t) override {}
  void TransferProgress(std::int64_t) override {}
};

vx::UpdateEntry Pending(const std::string& name) {
  vx::UpdateEntry entry;
  entry.Name = name;
  entry.RemoteDate = vx::CivilToFileTime({2024, 6, 1, 10, 20, 0});
  return entry;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: download_bench APPDIR BASEURL big | many COUNT\n");
    return 2;
  }
  vx::RunSettings settings;
  vx::WorkerState state;
  vx::CancelRequest cancel;
  settings.AppDir = argv[1];
  settings.BaseURL = argv[2];
  settings.TextFileExt = ".txt.ini";
  const std::string mode = argv[3];
  if (mode == "big") {
    state.Entries.push_back(Pending("big.bin"));
  } else if (mode == "many" && argc == 5) {
    const int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%04d.bin", i);
      state.Entries.push_back(Pending(name));
    }
  } else {
    return 2;
  }
  InlineHost host;
  vx::net::HttpClient http;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = vx::DownloadFiles(settings, state, cancel, host, http);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f\n", seconds);
  return ok ? 0 : 1;
}
