/*
 * Reports what a server folder offers and holds, without changing it. RunStatus reads the current
 * list, then the kept ones, each either verified with the key or merely parsed, and prints both
 * before it counts the objects. The kept lists are gathered before anything is printed about the
 * current one, because PrintCurrent searches them for the source of the stable set. Once the
 * folder is open, a problem is noted in the result and the report goes on, so one bad list does
 * not hide the rest.
 */
#include "commands/status_command.h"

#include <cstdint>
#include <map>
#include <optional>

#include "keys/key_files.h"
#include "platform/folder_handle.h"
#include "publication/kept_publications.h"
#include "publication/key_lines_text.h"
#include "publication/publication_folder.h"
#include "trust/manifest.h"

namespace vx::publish {
namespace {

// A list read without a key: for a look at the folder, never for a decision.
std::optional<Manifest> ReadList(const FolderHandle& folder, const std::string& relative,
                                 std::string& reason) {
  // `reason` is filled on both failure paths, by ReadListText or from the parser's detail, and
  // callers print it after the path. No signature is checked here.
  const auto bytes = ReadListText(folder, relative, reason);
  if (!bytes) return std::nullopt;
  ManifestParse parsed = ParseManifest(*bytes);
  if (!parsed.Ok()) {
    reason = "cannot be read: " + parsed.Detail;
    return std::nullopt;
  }
  // The move is spelled out because Value is a member of a local, which a plain return would copy.
  return std::move(parsed.Value);
}

// The presence of rollout lines decides, not the percentage: a staged list at 100% still prints as
// "rollout 100%".
std::string ShareText(const Manifest& list) {
  if (!list.Rollout) return "full release";
  return "rollout " + std::to_string(list.Rollout->Percent) + "%";
}

// The kept publication whose new files are the stable set, or 0.
std::uint64_t StableSource(const Manifest& current, const std::map<std::uint64_t, Manifest>& lists) {
  // Goes from newest to oldest, so the latest match wins: if 5 and 7 both hold the stable files
  // and the current list is 9, the answer is 7. Entries are compared whole and in order. The 0 for
  // no match makes PrintCurrent leave the number out.
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
    if (it->first < current.Sequence && it->second.Entries == current.StableEntries) return it->first;
  }
  return 0;
}

void PrintCurrent(const std::string& path, const Manifest& list,
                  const std::map<std::uint64_t, Manifest>& lists, FileTime nowUtc, std::ostream& out) {
  out << "current " << path << ": sequence " << list.Sequence << ", " << list.Entries.size()
      << " files, scope " << list.Scope << "\n";
  // A list counts as expired at the very moment of its expiry, not just after it.
  out << "  expires " << FormatManifestTime(list.Expires) << (list.Expires <= nowUtc ? " (EXPIRED)" : "")
      << "\n";
  out << KeyLinesText(list, nowUtc, std::nullopt, "  ");
  out << "  share " << ShareText(list) << "\n";
  // The salt and the stable set belong to a staged release, so a full one ends here.
  if (!list.Rollout) return;
  out << "  salt " << list.Rollout->Salt << "\n";
  const std::uint64_t source = StableSource(list, lists);
  out << "  stable set " << list.StableEntries.size() << " files";
  if (source != 0) out << " (publication " << source << ")";
  out << "\n";
}

}  // namespace

int RunStatus(const std::string& folder, const std::string& manifestName, const P256PublicKey* key,
              FileTime nowUtc, std::ostream& out, std::ostream& err) {
  int result = 0;
  std::string error;
  const auto top = FolderHandle::OpenTop(folder, error);
  if (!top) {
    err << "vxpublish: " << error << "\n";
    return 1;
  }
  const std::string manifestPath = folder + "/" + manifestName;
  // Kept apart from `current` so that a refused list is not reported as "none": it gets its
  // message on `err` and no "current" line on `out`.
  const bool hasCurrent = top->Look(manifestName).has_value();
  std::optional<Manifest> current;
  if (hasCurrent) {
    std::string reason;
    // No scope is demanded of the current list, since the command is not given one. Its own scope
    // is then used for checking the kept lists.
    current = key ? VerifiedList(*top, manifestName, *key, std::nullopt, reason)
                  : ReadList(*top, manifestName, reason);
    if (!current) {
      err << "vxpublish: " << manifestPath << " is refused (" << reason << ")\n";
      result = 1;
    }
  }
  // Every kept file found by name, readable or not. The count is compared with `lists` below to
  // tell how many were left out.
  const auto files = KeptPublicationFiles(*top);
  std::map<std::uint64_t, Manifest> lists;
  if (key) {
    KeptCheck check{key, std::nullopt, std::nullopt};
    // Without a usable current list there is no scope or sequence to hold the kept lists to, so
    // both stay unset.
    if (current) check = {key, current->Scope, current->Sequence};
    // The returned map lives until the loop ends and is not used again, so its lists can be moved
    // out instead of copied.
    for (auto& [sequence, kept] : VerifiedKeptLists(*top, check, err))
      lists.emplace(sequence, std::move(kept.List));
  } else {
    for (const auto& [sequence, name] : files) {
      const std::string relative = std::string(kPublicationsFolder) + "/" + name;
      const std::string path = folder + "/" + relative;
      std::string reason;
      if (auto list = ReadList(*top, relative, reason)) {
        lists.emplace(sequence, std::move(*list));
      } else {
        err << "vxpublish: " << path << " " << reason << "\n";
      }
    }
  }
  // With five files and four usable lists the output says "1 more ignored" and the exit code is 1.
  if (lists.size() != files.size()) result = 1;
  if (!hasCurrent) {
    out << "current " << manifestPath << ": none\n";
  } else if (current) {
    PrintCurrent(manifestPath, *current, lists, nowUtc, out);
  }
  out << "publications kept: " << lists.size();
  if (lists.size() != files.size()) out << " (" << files.size() - lists.size() << " more ignored)";
  out << (key ? ", verified" : ", unverified: give --pubkey KEY to check them") << "\n";
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) {
    out << "  " << it->first << ": " << it->second.Entries.size() << " files, " << ShareText(it->second)
        << ", expires " << FormatManifestTime(it->second.Expires) << "\n";
  }
  std::size_t objects = 0;
  std::int64_t bytes = 0;
  std::vector<FolderEntry> entries;
  // A folder without objects/ is reported as holding 0 objects and is not a failure.
  if (top->Look(kObjectsFolder)) {
    const auto held = top->Folder(kObjectsFolder, false, error);
    if (!held || !held->Entries(entries, error)) {
      err << "vxpublish: " << error << "\n";
      result = 1;
    }
  }
  for (const FolderEntry& entry : entries) {
    // Folders and other kinds of entry count neither as objects nor towards the bytes.
    if (entry.Facts.Kind != EntryKind::File) continue;
    ++objects;
    bytes += entry.Facts.Size;
  }
  out << "objects: " << objects << " (" << bytes << " bytes)\n";
  return result;
}

int RunStatusCommandLine(const std::vector<std::string>& args, const CommandContext& context) {
  std::string folder;
  std::string manifestName = kDefaultManifestName;
  std::string publicKey;
  // Copied into a local so that its message for a missing value can be replaced by this command's
  // own.
  Option name = ManifestNameOption(manifestName);
  name.MissingValue = "--name takes a file name in the server folder";
  const auto takeFolder = [&](const std::string& word) {
    // A second folder is refused as soon as it is read, so the first one is never silently
    // replaced.
    if (!folder.empty()) return std::string("status takes one server folder");
    folder = word;
    return std::string();
  };
  if (const std::string problem =
          ReadOptions(args, "status", {name, TextOption("--pubkey", publicKey)}, takeFolder);
      !problem.empty())
    return context.Usage(problem);
  if (folder.empty()) return context.Usage("status takes one server folder");
  std::optional<P256PublicKey> key;
  if (!publicKey.empty()) {
    std::string error;
    key = ReadPublicKey(publicKey, error);
    // A key that cannot be read ends the command. Going on without it would show unverified lists
    // to someone who asked for a check.
    if (!key) {
      context.Err << "vxpublish: --pubkey: " << error << "\n";
      return 2;
    }
  }
  return RunStatus(folder, manifestName, key ? &*key : nullptr, context.NowUtc, context.Out, context.Err);
}

}  // namespace vx::publish
