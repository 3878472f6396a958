// Times HEAD requests whose replies are all 404 against the same number that
// are all found, for bench/head_404_bench.sh:
//   head_404_bench URL_PREFIX COUNT
// Sends HEAD URL_PREFIX0000.txt .. over one client and prints the in-process
// seconds, then how many replies succeeded and how many were 404. Exits 1
// when any reply was neither.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/http_client.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: head_404_bench URL_PREFIX COUNT\n");
    return 2;
  }
  const std::string prefix = argv[1];
  const int count = std::atoi(argv[2]);
  vx::net::HttpClient client;
  int found = 0;
  int missing = 0;
  int other = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.txt", i);
    const vx::net::HttpResult r = client.Head(prefix + name);
    if (r.Ok()) {
      ++found;
    } else if (r.Status == 404) {
      ++missing;
    } else if (other++ == 0) {
      std::fprintf(stderr, "%s\n", r.Text.c_str());
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %d %d\n", seconds, found, missing);
  return other == 0 ? 0 : 1;
}
