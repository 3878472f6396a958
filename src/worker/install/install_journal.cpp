/*
 * Keeps a text list of the names being installed, so that the next start can finish a pass that
 * was cut short. The list is written under a partial name and then moved into place, and it is
 * read back only when its first and last lines are intact. Recovery works through the names with
 * InstallOneFile, drops the journal and then clears stale partial files.
 */
#include "worker/install/install_journal.h"

#include "core/app_paths.h"
#include "core/name_rules.h"
#include "sys/files.h"
#include "sys/text_rules.h"
#include "worker/install/file_install.h"

namespace vx {
namespace {

constexpr char kHeader[] = "VxUpdate install journal";
constexpr char kEnd[] = "end";

// Splits at CR LF. A final CR LF adds no empty line, so "a\r\nb\r\n" gives just "a" and "b" and a
// complete journal ends in its closing line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool EndsWithPartialSuffix(const std::string& name) {
  const std::string suffix = paths::kPartialSuffix;
  // Strictly longer, so a file named exactly like the suffix does not count and the subtraction
  // below cannot wrap.
  return name.size() > suffix.size() &&
         SameNameIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

// A partial file with its resume record is a cut transfer's, kept for the
// next one; a record without its partial file holds nothing.
void RemovePartialFilesIn(const std::string& folder) {
  const std::string resume = paths::kResumeSuffix;
  for (const std::string& name : FileNamesIn(folder)) {
    const std::string path = folder + "\\" + name;
    if (name.size() > resume.size() &&
        SameNameIgnoringCase(name.substr(name.size() - resume.size()), resume)) {
      // With the suffix cut off, the path is that of the partial file the record belongs to.
      if (!FileExists(path.substr(0, path.size() - resume.size()))) DeleteFileAt(path);
      continue;
    }
    if (!EndsWithPartialSuffix(name) || FileExists(path + resume)) continue;
    // Windows refuses to delete a read-only file.
    SetReadOnly(path, false);
    DeleteFileAt(path);
  }
}

}  // namespace

bool WriteInstallJournal(const std::string& appDir, const std::vector<std::string>& names) {
  std::string text = std::string(kHeader) + "\r\n";
  for (const std::string& name : names) text += name + "\r\n";
  text += std::string(kEnd) + "\r\n";
  const std::string journal = paths::InstallJournal(appDir);
  const std::string partial = journal + paths::kPartialSuffix;
  if (WriteWholeFile(partial, text) && MoveReplacing(partial, journal)) return true;
  DeleteFileAt(partial);
  return false;
}

std::optional<std::vector<std::string>> ReadInstallJournal(const std::string& appDir,
                                                           const std::string& ownName) {
  const auto text = ReadWholeFile(paths::InstallJournal(appDir));
  if (!text || text->size() > 1024 * 1024) return std::nullopt;
  std::vector<std::string> lines = Lines(*text);
  // The closing line shows that the text was not cut short. Exactly two lines make a valid journal
  // with no names.
  if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kEnd) return std::nullopt;
  std::vector<std::string> names(lines.begin() + 1, lines.end() - 1);
  for (const std::string& name : names) {
    // One refused name discards the whole list, since each name is joined to folder paths where
    // files are replaced.
    if (!IsConfinedName(name, {appDir, ownName}) || name.find('\\') != std::string::npos) return std::nullopt;
  }
  return names;
}

void RemoveInstallJournal(const std::string& appDir) { DeleteFileAt(paths::InstallJournal(appDir)); }

std::vector<std::string> RecoverInterruptedInstall(const std::string& appDir, const std::string& ownName) {
  std::vector<std::string> installed;
  if (const auto names = ReadInstallJournal(appDir, ownName)) {
    for (const std::string& name : *names) {
      // The running executable is replaced only by the close-time script.
      if (SameNameIgnoringCase(name, ownName)) continue;
      // The move into place uses up the staged copy, so a name that still has one is yet to be
      // installed. If recovery is itself interrupted, the next one passes over the finished names.
      if (FileExists(paths::Staged(appDir, name))) {
        if (InstallOneFile(appDir, name)) installed.push_back(name);
        continue;
      }
      const std::string target = paths::Installed(appDir, name);
      const std::string backup = paths::Backup(appDir, name);
      if (!FileExists(target) && FileExists(backup)) RenameFile(backup, target);
    }
  }
  // Also a journal that could not be read: it names nothing to act on.
  RemoveInstallJournal(appDir);
  RemovePartialFilesIn(paths::ReceivingFolder(appDir));
  RemovePartialFilesIn(paths::StagingFolder(appDir));
  RemovePartialFilesIn(paths::BackupFolder(appDir));
  return installed;
}

}  // namespace vx
