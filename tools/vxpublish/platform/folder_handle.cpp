/*
 * Reads and replaces small files of a held folder through its handle, and offers a pause hook for
 * tests. Both file functions report problems through `error`.
 */
#include "platform/folder_handle.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace vx::publish {

HeldRead ReadHeldFile(const FolderHandle& folder, const std::string& relative, std::size_t cap,
                      std::string& bytes, std::string& error) {
  if (!folder.Look(relative)) return HeldRead::Missing;
  auto file = folder.OpenFile(relative, error);
  if (!file) return HeldRead::Refused;
  // Refuses an oversized file before reading any of it. The file may still grow afterwards, so the
  // loop checks the running total again; a file of exactly `cap` bytes passes both checks.
  if (file->Facts().Size < 0 || static_cast<std::uint64_t>(file->Facts().Size) > cap) {
    error = folder.Path() + "/" + relative + " is larger than " + std::to_string(cap) + " bytes";
    return HeldRead::TooLarge;
  }
  bytes.clear();
  std::unique_ptr<char[]> buffer(new char[64 * 1024]);
  for (;;) {
    const std::int64_t got = file->Read(buffer.get(), 64 * 1024);
    if (got < 0) {
      error = "cannot read " + folder.Path() + "/" + relative;
      return HeldRead::Refused;
    }
    if (got == 0) return HeldRead::Read;
    if (bytes.size() + static_cast<std::size_t>(got) > cap) {
      error = folder.Path() + "/" + relative + " is larger than " + std::to_string(cap) + " bytes";
      return HeldRead::TooLarge;
    }
    bytes.append(buffer.get(), static_cast<std::size_t>(got));
  }
}

bool ReplaceHeldFile(const FolderHandle& folder, const std::string& name, const std::string& temporary,
                     const std::string& bytes, std::string& error) {
  // When creation fails nothing is deleted, since whatever has that name was not made by this
  // call.
  auto file = folder.CreateNew(temporary, error);
  if (!file) return false;
  // Close must succeed before the rename, or incomplete bytes could replace the good file.
  if (!file->WriteAll(bytes.data(), bytes.size()) || !file->Close()) {
    error = "cannot write " + folder.Path() + "/" + temporary;
    // The cleanup gets its own string so that it cannot overwrite the error being reported.
    std::string ignored;
    folder.Delete(temporary, ignored);
    return false;
  }
  if (folder.Rename(temporary, name, error)) return true;
  std::string ignored;
  folder.Delete(temporary, ignored);
  return false;
}

void PauseForTest(const char* moment) {
  // VXPUBLISH_TEST_PAUSE=MOMENT=PATH: at that moment only, writes
  // PATH.paused and waits (a minute at most) for PATH to appear. Files, not
  // a FIFO, so the same hook works for the Windows build under Wine.
  const char* setting = std::getenv("VXPUBLISH_TEST_PAUSE");
  if (setting == nullptr) return;
  const std::size_t length = std::strlen(moment);
  // The '=' test stops a moment from matching a longer name that begins with it. For
  // "prune-chosen=/tmp/go" the length is 12, setting[12] is '=' and `go` becomes "/tmp/go".
  if (std::strncmp(setting, moment, length) != 0 || setting[length] != '=') return;
  const std::string go = setting + length + 1;
  std::ofstream(go + ".paused") << moment << "\n";
  // 6000 ticks of 10 ms make the one-minute limit.
  for (int tick = 0; tick < 6000 && !std::ifstream(go); ++tick)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace vx::publish
