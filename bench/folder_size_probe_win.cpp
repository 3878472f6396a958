// What a new file name costs in a large folder under Wine, for the notes on
// the first sync in bench/README.md:
//   folder_size_probe FOLDER      (an empty folder, e.g. Z:\tmp\probe)
// Wine keeps Windows' case-insensitive names on a case-sensitive file system:
// a name that does not exist yet (a file being created, a rename's target)
// is looked for by reading the whole folder. Prints the cost per file of a
// create in an empty folder, in one of 4,500 files, and of the two ways to
// stage: create beside the staged copies and rename there, or create in a
// small folder and rename into the large one.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double MsPerFile(Clock::time_point since, int files) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count() / files;
}

void CreateSmallFile(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const char bytes[16] = {};
  DWORD written = 0;
  ::WriteFile(file, bytes, sizeof bytes, &written, nullptr);
  ::CloseHandle(file);
}

double CreateFiles(const std::string& folder, int from, int to) {
  const auto start = Clock::now();
  for (int i = from; i < to; ++i) CreateSmallFile(folder + "\\f" + std::to_string(i) + ".bin");
  return MsPerFile(start, to - from);
}

double StageFiles(const std::string& partialFolder, const std::string& folder, int from, int to) {
  const auto start = Clock::now();
  for (int i = from; i < to; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    const std::string partial = partialFolder + "\\" + name + ".part";
    CreateSmallFile(partial);
    ::MoveFileA(partial.c_str(), (folder + "\\" + name).c_str());
  }
  return MsPerFile(start, to - from);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: folder_size_probe EMPTY_FOLDER\n");
    return 2;
  }
  const std::string root = argv[1];
  const std::string large = root + "\\large";
  const std::string small = root + "\\small";
  ::CreateDirectoryA(large.c_str(), nullptr);
  ::CreateDirectoryA(small.c_str(), nullptr);
  std::printf("create, empty folder:                      %.3f ms/file\n", CreateFiles(large, 0, 500));
  CreateFiles(large, 500, 4500);
  std::printf("create, folder of 4,500:                   %.3f ms/file\n", CreateFiles(large, 4500, 5000));
  std::printf("create + rename, both in the large folder: %.3f ms/file\n",
              StageFiles(large, large, 5000, 5500));
  std::printf("create in a small folder + rename across:  %.3f ms/file\n",
              StageFiles(small, large, 5500, 6000));
  return 0;
}
