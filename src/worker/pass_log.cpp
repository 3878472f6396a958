/*
 * Turns the decisions and failures of the check, fetch and install passes into single run-log
 * lines. The check lines build their text from a CheckedFile whose outcome the caller has already
 * settled, with times put through one UTC formatter. Functions that report a system error take the
 * error code as their first act, so they have to be called directly after the step that failed.
 * Nothing here changes a decision; the install logger hands its result back to the caller.
 */
#include "worker/pass_log.h"

#include <cstdio>

#include "sys/files.h"
#include "sys/last_error.h"
#include "sys/run_log.h"

namespace vx {
namespace {

// UTC, as the times are compared; a time a server did not send reads "none".
std::string UtcText(FileTime time) {
  // The zero time stands for "not sent", so it is caught before the conversion could print it as a
  // real date.
  if (time == ZeroDateTime()) return "none";
  const CivilTime c = FileTimeToCivil(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", c.Year, c.Month, c.Day, c.Hour,
                c.Minute, c.Second);
  return text;
}

// Seconds are printed although the decision ignores them: 10:15:50 on the server and 10:15:05 here
// look different but count as the same minute.
std::string Compared(FileTime remote, const std::optional<FileTime>& local) {
  return "server " + UtcText(remote) + ", local " + (local ? UtcText(*local) : std::string("no copy")) +
         ", compared to the minute";
}

}  // namespace

void LogCheckDecision(const CheckedFile& file, const std::optional<FileTime>& local) {
  // Checked before any text is built, so a quiet log costs no string work or time conversion.
  if (!LogEnabled(LogSeverity::Info)) return;
  std::string line = file.Name + ": ";
  switch (file.Outcome) {
    case CheckOutcome::MissingOnServer:
      // Returns without the two times: a missing row's RemoteDate is the moment of the check, set
      // by MarkMissing, and not a time the server gave.
      Log(LogSeverity::Warn, "check", line + "missing on the server (its request failed), not fetched");
      return;
    case CheckOutcome::Current:
      line += "current (";
      break;
    case CheckOutcome::Newer:
      line += "newer on the server, to fetch, " + std::to_string(file.RemoteSize) + " bytes (";
      break;
  }
  // Closes the bracket that both remaining cases opened.
  Log(LogSeverity::Info, "check", line + Compared(file.RemoteDate, local) + ")");
}

// Any outcome but Current reads as "differs". With sizeCounts, a listed size of 1200 and a local
// copy of 1180, the line ends in "; size 1200, local 1180)".
void LogListDecision(const CheckedFile& file, const std::optional<LocalCopy>& local, bool sizeCounts) {
  if (!LogEnabled(LogSeverity::Info)) return;
  std::string line = file.Name + ": ";
  line += file.Outcome == CheckOutcome::Current
              ? "as the signed list ("
              : "differs from the signed list, to fetch, " + std::to_string(file.RemoteSize) + " bytes (";
  line += "list " + UtcText(file.RemoteDate) + ", local " +
          (local ? UtcText(local->LastWrite) : std::string("no copy")) + ", compared to the minute";
  // Without a local copy there is no size to set against the list's, and "no copy" already says
  // why the file differs.
  if (sizeCounts && local)
    line += "; size " + std::to_string(file.RemoteSize) + ", local " + std::to_string(local->Size);
  Log(LogSeverity::Info, "check", line + ")");
}

// The rule is used for NameRefused alone; the other reasons ignore it, which is why callers may
// leave it out.
void LogNotAsked(const std::string& name, NotAskedBecause why, const std::string& rule) {
  if (!LogEnabled(LogSeverity::Warn)) return;
  std::string line = name + ": ";
  switch (why) {
    case NotAskedBecause::NameRefused:
      line += "refused by the name rules (" + rule + "), never requested";
      break;
    case NotAskedBecause::ServerStoppedAnswering:
      line += "not asked, the server stopped answering earlier in this check";
      break;
    case NotAskedBecause::ListRefused:
      line += "not checked, the signed list was not accepted";
      break;
    case NotAskedBecause::NotInList:
      line += "not in the signed list";
      break;
  }
  Log(LogSeverity::Warn, "check", line + ", not fetched");
}

void LogServerUnreachable(const std::string& name) {
  Log(LogSeverity::Error, "check",
      "the server's host cannot be found (asking for " + name + "): checking stops, nothing is fetched");
}

void LogPartialNotOpened(const std::string& path) {
  // Read before anything else, since the log calls below may themselves change the thread's last
  // error.
  const unsigned long error = LastErrorCode();
  if (!LogEnabled(LogSeverity::Warn)) return;
  Log(LogSeverity::Warn, "fetch", "cannot create " + path + ": " + DescribeErrorCode(error));
}

void LogNotStaged(const std::string& name, bool received) {
  // Taken at once for the same reason, but printed only when the body arrived whole; after a
  // broken transfer the code would not describe the cause.
  const unsigned long error = LastErrorCode();
  if (!LogEnabled(LogSeverity::Warn)) return;
  const std::string why =
      received ? "received, but could not be put in place in Update: " + DescribeErrorCode(error)
               : "not received in full";
  Log(LogSeverity::Warn, "fetch", name + ": not staged (" + why + "); this run installs nothing");
}

void LogManifestAccepted(const std::string& name, std::uint64_t sequence, FileTime expires,
                         std::size_t lines) {
  if (!LogEnabled(LogSeverity::Info)) return;
  Log(LogSeverity::Info, "check",
      name + ": signature valid, sequence " + std::to_string(sequence) + ", expires " + UtcText(expires) +
          ", " + std::to_string(lines) + " files listed");
}

void LogRootFollowed(const std::string& key) {
  Log(LogSeverity::Info, "check",
      "root key rotated: this desk now trusts " + key +
          " in place of [SERVER] PUBLICKEY (Update\\vxupdate.keys)");
}

void LogManifestRefused(const std::string& name, const std::string& why) {
  Log(LogSeverity::Error, "check", name + ": refused (" + why + "); nothing is fetched or installed");
}

void LogListUnchanged(const std::string& name) {
  Log(LogSeverity::Info, "check",
      name + ": list unchanged (304); the kept copy is checked as if just fetched");
}

void LogKeptListRefused(const std::string& name, const std::string& why) {
  Log(LogSeverity::Warn, "check", name + ": kept copy refused (" + why + "); asking for the whole list once");
}

void LogNotMatchingManifest(const std::string& name) {
  Log(LogSeverity::Error, "fetch",
      name +
          ": the bytes received differ from the signed list (size or SHA-256), or the list does not name "
          "it; this run installs nothing");
}

// Returns `done` on both paths, logged or not, so a caller can wrap a step in this call and still
// branch on its result.
bool LogInstallStep(const std::string& name, const char* step, bool done) {
  // The step's own error has to be saved before LogEnabled runs; it is used only when `done` is
  // false.
  const unsigned long error = LastErrorCode();
  if (!LogEnabled(LogSeverity::Info)) return done;
  if (done) {
    Log(LogSeverity::Info, "install", name + ": " + step + ": done");
  } else {
    Log(LogSeverity::Warn, "install", name + ": " + step + ": failed, " + DescribeErrorCode(error));
  }
  return done;
}

void LogSelfUpdateStaged(const std::string& name) {
  Log(LogSeverity::Info, "install",
      name + ": the running updater; its new copy waits in Update for the script");
}

}  // namespace vx
