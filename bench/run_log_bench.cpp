// The cost of the run log for a run of 5,000 files: three lines per file (its
// request, its decision, an install step), written through the process log
// the way the passes write them, from two threads as in a real run.
//   run_log_bench FOLDER [FILES]
// Prints the time per line with the log at Normal, and with it Off (only the
// level check), and the size of the log written.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "sys/append_file.h"
#include "sys/files.h"
#include "sys/run_log.h"

namespace {

using Clock = std::chrono::steady_clock;

double Run(int files) {
  const auto start = Clock::now();
  std::thread ui([files] {
    for (int i = 0; i < files / 10; ++i) vx::Log(vx::LogSeverity::Info, "window", "cancel requested");
  });
  for (int i = 0; i < files; ++i) {
    const std::string name = "file" + std::to_string(i) + ".dll";
    vx::Log(vx::LogSeverity::Info, "net",
            "HEAD http://127.0.0.1:8080/app/" + name + ": 200, length 4096, 0 ms, reused connection");
    vx::Log(vx::LogSeverity::Info, "check",
            name +
                ": newer on the server, to fetch, 4096 bytes (server 2024-06-01 10:21:00 UTC, local "
                "2024-06-01 10:20:45 UTC, compared to the minute)");
    vx::Log(vx::LogSeverity::Info, "install", name + ": move the new copy in: done");
  }
  ui.join();
  vx::ProcessLog().Close();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: run_log_bench FOLDER [FILES]\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "\\VxBench.log";
  const int files = argc > 2 ? std::atoi(argv[2]) : 5000;
  const int lines = files * 3 + files / 10;
  vx::DeleteFileAt(path);

  vx::ProcessLog().Open(path, vx::LogLevel::Normal);
  const double normal = Run(files);
  const auto size = vx::FileSizeAt(path).value_or(0);
  vx::DeleteFileAt(path);

  vx::ProcessLog().Open(path, vx::LogLevel::Off);
  const double off = Run(files);

  std::printf("%d lines: normal %.3f s (%.2f us/line, log %lld bytes), off %.3f s (%.2f us/line)\n", lines,
              normal, normal * 1e6 / lines, static_cast<long long>(size), off, off * 1e6 / lines);
  return 0;
}
