/*
 * Supplies the tests of the update worker with an application folder on disk, a host that records
 * its callbacks, builders for update entries and a server with canned replies. TempAppDir takes
 * relative names with "\" and keeps two views of one folder, a native path for walking it and a
 * program path for the file functions. RecordingHost stores each event before it runs the test's
 * hook, so a hook already sees the event. CannedServer answers by path through a ScriptedServer,
 * whose threads run its handler.
 */
#include "support/worker_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>

#include "sys/files.h"
#include "sys/local_time.h"

namespace vx::test {

// Both views are derived from folder_, so folder_ must be constructed before them. The program
// path ends in "\".
TempAppDir::TempAppDir() : root_(folder_.NativePath()), appDir_(folder_.Path() + "\\") {
  std::filesystem::create_directories(root_ / "Update");
  std::filesystem::create_directories(root_ / "Backup");
}

void TempAppDir::Write(const std::string& relative, const std::string& bytes, FileTime lastWrite) const {
  if (!WriteWholeFile(Path(relative), bytes)) throw std::runtime_error("cannot write " + relative);
  // A time of 0 means the file keeps the time it got from being written.
  if (lastWrite != 0 && !SetLastWriteTime(Path(relative), lastWrite)) {
    throw std::runtime_error("cannot stamp " + relative);
  }
}

std::optional<std::string> TempAppDir::Read(const std::string& relative) const {
  return ReadWholeFile(Path(relative));
}

bool TempAppDir::Exists(const std::string& relative) const { return FileExists(Path(relative)); }

std::vector<std::string> TempAppDir::ListFiles() const {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root_)) {
    if (!item.is_regular_file()) continue;
    std::string name = std::filesystem::relative(item.path(), root_).string();
    std::replace(name.begin(), name.end(), '/', '\\');
    names.push_back(name);
  }
  // Directory iteration has no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void TempAppDir::CopyTo(const TempAppDir& other) const {
  namespace fs = std::filesystem;
  for (const auto& item : fs::recursive_directory_iterator(root_)) {
    // The walk reaches a folder before its contents, so the target's parent is there when a file
    // is copied.
    const fs::path target = other.root_ / fs::relative(item.path(), root_);
    if (item.is_directory()) {
      fs::create_directories(target);
      continue;
    }
    fs::copy_file(item.path(), target, fs::copy_options::overwrite_existing);
    // The times matter to the program, and a read-only copy would refuse them.
    const fs::perms perms = fs::status(item.path()).permissions();
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    fs::last_write_time(target, fs::last_write_time(item.path()));
    // The permissions come last, after the time is set, so a read-only file is read-only again in
    // the copy.
    fs::permissions(target, perms);
  }
}

void RecordingHost::Step() {
  if (OnStep) OnStep();
  // OnStep runs before the count goes up and AfterStep after it. If Steps starts at 0, the first
  // AfterStep gets index 0 while Steps is already 1.
  const int index = Steps++;
  if (AfterStep) AfterStep(index);
}

void RecordingHost::FileChecked(const CheckedFile& file) {
  Checked.push_back(file);
  Step();
}

void RecordingHost::EntryReached(std::size_t index, bool previousFetched) {
  Reached.push_back({index, previousFetched});
  Step();
}

void RecordingHost::ServerUnreachable() { ++ConnectionFailures; }

void RecordingHost::ConnectionRefusedFor(net::HttpError cause) { Refusals.push_back(cause); }

void RecordingHost::ManifestRefused(ManifestProblem problem) { ManifestProblems.push_back(problem); }

void RecordingHost::TransferBegin(std::int64_t expected) {
  Begins.push_back(expected);
  if (OnBegin) OnBegin(expected);
}

void RecordingHost::TransferProgress(std::int64_t soFar) {
  Progress.push_back(soFar);
  if (OnProgress) OnProgress(soFar);
}

net::RequestLimits ShortLimits() {
  using namespace std::chrono_literals;
  net::RequestLimits limits;
  limits.Connect = 2s;
  limits.Silence = 300ms;
  limits.Floor = 800ms;
  limits.MinRate = 1000;
  return limits;
}

ImpatientDesk::ImpatientDesk() {
  state.Settings.AppDir = dir.AppDir();
  state.Settings.TextFileExt = ".txt.ini";
  http.SetLimits(ShortLimits());
}

std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // The seed is drawn once per process and tells processes apart; the counter tells apart calls
  // that fall on the same clock value.
  static const unsigned seed = std::random_device{}();
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return prefix + "-" + std::to_string(seed) + "-" + std::to_string(now % 1000000007) + "-" +
         std::to_string(counter++);
}

FileTime Local(int year, int month, int day, int hour, int minute, int second) {
  return LocalToUtc(CivilTime{year, month, day, hour, minute, second});
}

UpdateEntry PendingEntry(const std::string& name, std::int64_t size, FileTime remoteDate) {
  UpdateEntry entry;
  entry.Name = name;
  entry.RemoteSize = size;
  entry.RemoteSizeKnown = true;
  // The stored date has been through CutToMinute, so compare it with a value cut the same way, not
  // with the argument.
  entry.RemoteDate = CutToMinute(remoteDate);
  return entry;
}

UpdateEntry DoneEntry(const std::string& name) {
  UpdateEntry entry;
  entry.Name = name;
  entry.State = EntryState::Done;
  return entry;
}

std::int64_t PendingBytes(const std::vector<UpdateEntry>& entries) {
  std::int64_t bytes = 0;
  for (const UpdateEntry& entry : entries) {
    // Entries in other states add nothing: 10 and 5 pending beside 7 done give 15.
    if (entry.State == EntryState::Pending) bytes += entry.RemoteSize;
  }
  return bytes;
}

std::vector<UpdateEntry> RowsFromFacts(const std::vector<CheckedFile>& checked) {
  std::vector<UpdateEntry> rows;
  for (const CheckedFile& file : checked) {
    // A file for which EntryFor gives no entry leaves no row, so the result can be shorter than
    // the input; the order stays.
    if (std::optional<UpdateEntry> row = EntryFor(file)) rows.push_back(*row);
  }
  return rows;
}

std::vector<std::string> Describe(const std::vector<UpdateEntry>& entries) {
  std::vector<std::string> lines;
  for (const UpdateEntry& e : entries) {
    // A "?" marks a size that is not known, so a known 5 and an unknown 5 read "5" and "5?" and do
    // not compare equal.
    lines.push_back(e.Name + " | " + std::to_string(static_cast<int>(e.State)) + " | " +
                    std::to_string(e.RemoteSize) + (e.RemoteSizeKnown ? "" : "?") + " | " +
                    std::to_string(e.RemoteDate) + " | " + e.StatusText);
  }
  return lines;
}

}  // namespace vx::test

#include "support/scripted_server.h"

namespace vx::test {

CannedReply Reply(const std::string& body, const std::string& extraHeaders, bool withLength,
                  const std::string& status) {
  CannedReply reply;
  // extraHeaders goes in unchanged, so each header in it must bring its own CR LF.
  reply.Head = "HTTP/1.1 " + status + "\r\n" + extraHeaders;
  if (withLength) reply.Head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply.Head += "\r\n";
  reply.Body = body;
  return reply;
}

CannedServer::CannedServer(std::map<std::string, CannedReply> replies) : replies_(std::move(replies)) {
  // The handler runs on the server's threads and uses this object, so the server must be stopped
  // before replies_ is destroyed. It only looks replies_ up, which needs no lock.
  server_ = std::make_unique<ScriptedServer>([this](ScriptedConnection& c) {
    for (;;) {
      const std::string request = c.ReadRequest();
      if (request.empty()) return;
      const auto space1 = request.find(' ');
      const auto space2 = request.find(' ', space1 + 1);
      const std::string method = request.substr(0, space1);
      // In "GET /a.txt HTTP/1.1" the spaces are at 3 and 10, so six characters from 4 on give
      // "/a.txt".
      const std::string path = request.substr(space1 + 1, space2 - space1 - 1);
      const auto found = replies_.find(path);
      const CannedReply reply =
          found != replies_.end() ? found->second : Reply("", "", true, "404 Not Found");
      if (!c.Write(reply.Head)) return;
      // HEAD gets the same head, length included, but no body, and the connection stays open for
      // the next request.
      if (method == "HEAD") continue;
      if (reply.SendBytes) {
        // The head still announces the full length when it has one, so closing here looks to the
        // client like a transfer cut short.
        c.Write(std::string_view(reply.Body).substr(0, *reply.SendBytes));
        c.Close();
        return;
      }
      // Small pieces at first, so text mode sees line ends split across
      // writes; the rest of a large body in one write, so a body of
      // megabytes does not cost millions of sends.
      const std::string_view body(reply.Body);
      // A body of 5000 bytes goes out as 4096 bytes in pieces of three, then 904 in one write.
      const std::size_t splitPart = std::min<std::size_t>(body.size(), 4096);
      if (!c.WriteInPieces(body.substr(0, splitPart), 3)) return;
      if (splitPart < body.size() && !c.Write(body.substr(splitPart))) return;
      // A reply without a length ends with the connection.
      if (reply.Head.find("Content-Length") == std::string::npos) return;
    }
  });
}

// Deleting server_ needs the complete ScriptedServer type, included above; its destructor joins
// the handler threads.
CannedServer::~CannedServer() = default;

std::string CannedServer::BaseUrl() const { return server_->Url(); }

std::vector<std::string> CannedServer::RequestLines() const {
  std::vector<std::string> lines;
  for (const std::string& request : server_->Requests()) {
    // Cuts before the second space, leaving method and path, as in "GET /a.txt".
    const auto space2 = request.find(' ', request.find(' ') + 1);
    lines.push_back(request.substr(0, space2));
  }
  return lines;
}

}  // namespace vx::test
