// Times the HTTP client for bench/http_bench.sh:
//   http_bench head URL_PREFIX COUNT [STATUS]
//                                      HEAD URL_PREFIX0000.txt .. over one client,
//                                      one at a time; every reply must have
//                                      STATUS (default 200)
//   http_bench series URL_PREFIX COUNT [STATUS]
//                                      the same HEADs as the check pass sends
//                                      them: a HeadSeries, sent ahead
//   http_bench get URL OUTFILE [CAFILE]
//                                      GET URL streamed into OUTFILE; CAFILE
//                                      names extra trusted roots for https
// Prints the in-process time in seconds; exits 1 on any failure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/http_client.h"
#include "net/network_options.h"

namespace {

class FileSink : public vx::net::BodySink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  bool Write(const char* data, std::size_t size) override {
    return std::fwrite(data, 1, size, file_) == size;
  }

 private:
  std::FILE* file_;
};

std::string Numbered(const std::string& prefix, int i) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", i);
  return prefix + digits + ".txt";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "usage: http_bench head|series URL_PREFIX COUNT [STATUS] | get URL OUTFILE [CAFILE]\n");
    return 2;
  }
  const std::string mode = argv[1];
  vx::net::HttpClient client;
  const auto start = std::chrono::steady_clock::now();
  int failures = 0;
  if (mode == "head" || mode == "series") {
    const int count = std::atoi(argv[3]);
    const int status = argc == 5 ? std::atoi(argv[4]) : 200;
    const auto expect = [&](const vx::net::HttpResult& r) {
      const bool expected = r.Status == status && (status != 200 || r.Ok());
      if (!expected && failures++ == 0) std::fprintf(stderr, "status %d: %s\n", r.Status, r.Text.c_str());
    };
    if (mode == "head") {
      for (int i = 0; i < count; ++i) expect(client.Head(Numbered(argv[2], i)));
    } else {
      const std::string prefix = argv[2];
      vx::net::HeadSeries series(client, static_cast<std::size_t>(count),
                                 [&](std::size_t i) { return Numbered(prefix, static_cast<int>(i)); });
      while (series.More()) expect(series.Next());
    }
  } else if (mode == "get") {
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 1;
    std::setvbuf(out, nullptr, _IONBF, 0);  // the client already hands over 64 KiB pieces
    if (argc == 5) {
      vx::net::NetworkOptions options;
      options.CaFile = argv[4];
      client.SetNetworkOptions(options);
    }
    FileSink sink(out);
    const vx::net::HttpResult r = client.Get(argv[2], sink);
    if (std::fclose(out) != 0 || !r.Ok()) {
      std::fprintf(stderr, "%s\n", r.Text.c_str());
      failures = 1;
    }
  } else {
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f\n", seconds);
  return failures == 0 ? 0 : 1;
}
