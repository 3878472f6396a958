// Fetches one signed object into its partial file as the download pass
// does, carrying on from what a cut transfer left there.
//   resume_bench APP_DIR URL SIZE SHA256_HEX
// Prints "OUTCOME kept=0|1 seconds" (OUTCOME: staged, failed or altered);
// the partial file and its record stay in APP_DIR's receiving folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/app_paths.h"
#include "net/http_client.h"
#include "sys/files.h"
#include "trust/manifest.h"
#include "worker/fetch/resumed_transfer.h"

namespace {

bool DigestFromHex(const std::string& hex, vx::Sha256Digest& digest) {
  if (hex.size() != 64) return false;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    char* end = nullptr;
    const std::string pair = hex.substr(2 * i, 2);
    digest[i] = static_cast<std::uint8_t>(std::strtoul(pair.c_str(), &end, 16));
    if (end != pair.c_str() + 2) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: resume_bench APP_DIR URL SIZE SHA256_HEX\n");
    return 2;
  }
  std::string appDir = argv[1];
  if (appDir.back() != '\\' && appDir.back() != '/') appDir += '\\';
  const std::string url = argv[2];
  const std::string name = "big.bin";
  vx::ManifestEntry line;
  line.Path = "big.bin";
  line.Size = std::strtoll(argv[3], nullptr, 10);
  if (!DigestFromHex(argv[4], line.Digest)) {
    std::fprintf(stderr, "not a SHA-256: %s\n", argv[4]);
    return 2;
  }
  if (!vx::CreateFolders(vx::paths::ReceivingFolder(appDir))) {
    std::fprintf(stderr, "cannot make the receiving folder\n");
    return 1;
  }
  vx::net::HttpClient http;
  http.SetTimeouts(std::chrono::seconds(10), std::chrono::seconds(10));
  vx::OutputFile file;
  const std::string partial = vx::paths::Partial(appDir, name);
  const auto start = std::chrono::steady_clock::now();
  const vx::ResumableReceive got =
      vx::ReceiveResumable({appDir, name, line, url}, http, file, [&] { return file.Open(partial); });
  const bool closed = file.Close();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const char* outcome = got.Result == vx::StageResult::Staged    ? "staged"
                        : got.Result == vx::StageResult::Altered ? "altered"
                                                                 : "failed";
  std::printf("%s kept=%d %.2f\n", closed || got.Result != vx::StageResult::Staged ? outcome : "failed",
              got.Kept ? 1 : 0, seconds);
  if (got.Result != vx::StageResult::Staged) std::fprintf(stderr, "%s\n", got.Reply.Text.c_str());
  return 0;
}
