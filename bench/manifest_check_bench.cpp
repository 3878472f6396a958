// Times the worker's check pass for bench/manifest_check_bench.sh:
//   manifest_check_bench APPDIR BASEURL COUNT head
//   manifest_check_bench APPDIR BASEURL COUNT manifest PUBLICKEY
// Lists f0000.txt .. and runs CheckFiles over run settings, asking the server
// one HEAD per name or reading the signed list (PUBLICKEY as in the
// settings). APPDIR ends in the separator and holds an "Update" folder.
// Prints the in-process seconds, then how many names were current, newer
// and missing; exits 1 when the list was refused.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cancel_request.h"
#include "core/run_settings.h"
#include "core/server_settings.h"
#include "net/http_client.h"
#include "trust/p256_der.h"
#include "trust/url_scope.h"
#include "worker/check_pass.h"
#include "worker/worker_host.h"
#include "worker/worker_state.h"

namespace {

// The window's part reduced to counting what the check found.
class CountingHost : public vx::WorkerHost {
 public:
  void FileChecked(const vx::CheckedFile& file) override {
    switch (file.Outcome) {
      case vx::CheckOutcome::Current:
        ++current;
        break;
      case vx::CheckOutcome::Newer:
        ++newer;
        break;
      default:
        ++missing;
        break;
    }
  }
  void EntryReached(std::size_t, bool) override {}
  void ServerUnreachable() override { refused = true; }
  void ConnectionRefusedFor(vx::net::HttpError) override { refused = true; }
  void ManifestRefused(vx::ManifestProblem) override { refused = true; }
  void TransferBegin(std::int64_t) override {}
  void TransferProgress(std::int64_t) override {}

  int current = 0;
  int newer = 0;
  int missing = 0;
  bool refused = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 5 ? argv[4] : "";
  if (!((argc == 5 && mode == "head") || (argc == 6 && mode == "manifest"))) {
    std::fprintf(stderr, "usage: manifest_check_bench APPDIR BASEURL COUNT head | manifest PUBLICKEY\n");
    return 2;
  }
  vx::RunSettings settings;
  vx::WorkerState state;
  vx::CancelRequest cancel;
  settings.AppDir = argv[1];
  settings.BaseURL = argv[2];
  settings.TextFileExt = ".txt.ini";
  const int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    settings.FileNames.push_back(name);
  }
  if (mode == "manifest") {
    settings.ManifestMode = true;
    settings.Scope.Name = vx::ScopeOfUrl(settings.BaseURL);
    const auto publicKey = vx::ParseP256PublicKeyBase64(argv[5]);
    if (!publicKey.Ok()) {
      std::fprintf(stderr, "PUBLICKEY: %s\n", publicKey.Detail().c_str());
      return 2;
    }
    settings.PublicKey = publicKey.Value();
  }
  CountingHost host{};
  vx::net::HttpClient http;
  const auto start = std::chrono::steady_clock::now();
  vx::CheckFiles(settings, state, cancel, host, http);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %d %d %d\n", seconds, host.current, host.newer, host.missing);
  return host.refused ? 1 : 0;
}
