#include "core/name_rules.h"

#include <array>
#include <cstddef>
#include <optional>

#include "core/app_paths.h"
#include "core/desk_state.h"
#include "net/detected_proxy_memory.h"
#include "sys/held_name.h"
#include "sys/number_text.h"
#include "sys/text_rules.h"
#include "trust/accepted_keys.h"
#include "trust/accepted_sequence.h"
#include "trust/kept_list.h"

namespace vx {
namespace {

bool IsForbiddenByte(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

// The digit of a COM or LPT device: 0-9, and the superscripts one to three,
// which Windows takes for the same digits (code page 949 writes them in two
// bytes: A9 F6, A9 F7, A9 F8).
bool IsDeviceDigit(std::string_view digit) {
  static constexpr std::array<std::string_view, 3> kSuperscripts = {"\xa9\xf6", "\xa9\xf7", "\xa9\xf8"};
  if (digit.size() == 1) return IsDecimalDigit(digit[0]);
  for (std::string_view superscript : kSuperscripts) {
    if (digit == superscript) return true;
  }
  return false;
}

// Windows opens the device whatever the extension and ignores blanks before
// it, so "nul .txt" is NUL too.
bool IsDeviceName(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kFixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kFixed) {
    if (SameNameIgnoringCase(stem, device)) return true;
  }
  if (stem.size() < 4 || !IsDeviceDigit(stem.substr(3))) return false;
  return SameNameIgnoringCase(stem.substr(0, 3), "COM") || SameNameIgnoringCase(stem.substr(0, 3), "LPT");
}

// Why a part is not a plain name; "" when it is.
std::string PartProblem(std::string_view part) {
  if (part.empty()) return "it is absolute or has an empty part: a leading, trailing or doubled \\";
  // Covers "." and "..": Windows drops trailing dots and blanks, so "..."
  // or ".. " could otherwise walk up a folder.
  if (part.back() == '.' || part.back() == ' ') return "a part ends in a dot or a blank, as . and .. do";
  for (char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return "it holds a control character";
    if (IsForbiddenByte(byte)) return std::string("it holds '") + c + "', which no name may hold";
  }
  if (IsDeviceName(part)) return "a part names a device";
  return {};
}

// The files the updater keeps for itself, which no listed or command-line
// name may reach. A file it comes to keep is one more line.
enum class Kept {
  Name,        // exactly this file name
  Suffix,      // any file name ending in this
  OwnStemPlus  // the executable's name without its extension, then this
};
struct KeptFile {
  Kept Match;
  std::string_view Base;  // with Name: the name, before `Tail`
  std::string_view Tail;
};
constexpr std::string_view kSequence = kAcceptedSequenceFileName;
constexpr std::string_view kKeptList = kKeptListFileName;
constexpr std::string_view kKeptValidators = kKeptValidatorsFileName;
constexpr std::string_view kDeskState = kDeskStateFileName;
constexpr std::string_view kDetectedProxy = net::kDetectedProxyFileName;
constexpr std::string_view kKeys = kAcceptedKeysFileName;
constexpr KeptFile kKeptFiles[] = {
    {Kept::Name, kSequence, ""},                 // Update\: the highest accepted list
    {Kept::Name, kSequence, ".tmp"},             // its next value, being written
    {Kept::Name, kSequence, ".old"},             // its last value, while replaced
    {Kept::Name, kKeptList, ""},                 // Update\: the last list accepted
    {Kept::Name, kKeptList, ".tmp"},             // its next copy, being written
    {Kept::Name, kKeptList, ".old"},             // its last copy, while replaced
    {Kept::Name, kKeptValidators, ""},           // Update\: the validators of its reply
    {Kept::Name, kKeptValidators, ".tmp"},       // their next copy, being written
    {Kept::Name, kKeptValidators, ".old"},       // their last copy, while replaced
    {Kept::Name, kDeskState, ""},                // Update\: how the last run ended, for the report
    {Kept::Name, kDeskState, ".tmp"},            // its next value, being written
    {Kept::Name, kDeskState, ".old"},            // its last value, while replaced
    {Kept::Name, kDetectedProxy, ""},            // Update\: what proxy detection found today
    {Kept::Name, kDetectedProxy, ".tmp"},        // its next value, being written
    {Kept::Name, kDetectedProxy, ".old"},        // its last value, while replaced
    {Kept::Name, kKeys, ""},                     // Update\: the root and generation accepted
    {Kept::Name, kKeys, ".tmp"},                 // their next value, being written
    {Kept::Name, kKeys, ".old"},                 // their last value, while replaced
    {Kept::Suffix, "", paths::kPartialSuffix},   // transfers, backups being made
    {Kept::Suffix, "", paths::kResumeSuffix},    // Update\receiving: what a cut transfer holds
    {Kept::Suffix, "", paths::kJournalSuffix},   // Update\: the install in progress
    {Kept::OwnStemPlus, "", ".log"},             // the run log
    {Kept::OwnStemPlus, "", ".log.1"},           // its older copy
    {Kept::Name, paths::kScriptName, ""},        // the self-replacement script
    {Kept::Name, paths::kInstanceLockName, ""},  // Update\: the single-instance lock
};

// The run log is named as paths::ChangeExtension names it: the executable's
// name up to its last dot.
std::string OwnStem(std::string_view ownName) { return std::string(ownName.substr(0, ownName.rfind('.'))); }

// The file name a line stands for ("" for a suffix line).
std::string LongNameOf(const KeptFile& kept, const OwnFiles& own) {
  switch (kept.Match) {
    case Kept::Name:
      return std::string(kept.Base) + std::string(kept.Tail);
    case Kept::OwnStemPlus:
      return OwnStem(own.OwnName) + std::string(kept.Tail);
    case Kept::Suffix:
      break;
  }
  return {};
}

bool IsKeptName(std::string_view part, const KeptFile& kept, const OwnFiles& own) {
  if (kept.Match == Kept::Suffix) return EndsWithIgnoringCase(part, kept.Tail);
  return SameNameIgnoringCase(part, LongNameOf(kept, own));
}

// The three letters a short (8.3) name keeps of a long name's extension.
std::string ShortExtensionOf(std::string_view longName) {
  const std::size_t dot = longName.rfind('.');
  if (dot == std::string_view::npos) return {};
  return LowerCase(longName.substr(dot + 1, 3));
}

// At most eight letters, then at most one dot and three letters.
bool FitsShortForm(std::string_view part) {
  const std::size_t dot = part.find('.');
  if (dot == std::string_view::npos) return part.size() <= 8;
  return dot <= 8 && part.size() - dot - 1 <= 3 && part.find('.', dot + 1) == std::string_view::npos;
}

// Whether `part` could be a short alias of a file named like `kept`. Every
// alias a file system generates (Windows' "VXUPDA~1.SEQ" and "VX1A2B~1.SEQ",
// Wine's "VXUP~ABC.SEQ") has a "~" in at most eight letters, keeps the first
// three letters of the extension and, but for characters a short name
// cannot hold, the first letter of the name; so any such part is refused,
// whichever number or hash follows. Refusing a few unlisted short names
// costs nothing; a file's alias is not known before the file exists.
bool MayBeShortAliasOf(std::string_view part, const KeptFile& kept, const OwnFiles& own) {
  if (!FitsShortForm(part)) return false;
  const std::size_t dot = part.find('.');
  const std::string_view base = part.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  if (base.find('~') == std::string_view::npos) return false;
  const std::string longName = kept.Match == Kept::Suffix ? std::string(kept.Tail) : LongNameOf(kept, own);
  if (LowerCase(extension) != ShortExtensionOf(longName)) return false;
  if (kept.Match == Kept::Suffix || longName.empty()) return true;
  const char first = longName.front();
  const bool plain = IsDecimalDigit(first) || (AsciiLower(first) >= 'a' && AsciiLower(first) <= 'z');
  return !plain || AsciiLower(base.front()) == AsciiLower(first);
}

// What `part` opens in the staging folder or the application folder: from
// the aliases read beforehand when there are, else from the disk now.
std::optional<std::string> HeldNameIn(const OwnFiles& own, bool staging, std::string_view part) {
  if (own.Aliases) return (staging ? own.Aliases->Staging : own.Aliases->App).LongNameOf(part);
  const std::string folder = staging ? paths::StagingFolder(own.AppDir) + "\\" : own.AppDir;
  return HeldFileName(folder + std::string(part));
}

// Why the last part of a name reaches a kept file; "" when it does not.
std::string KeptFileProblem(std::string_view part, const OwnFiles& own) {
  for (const KeptFile& kept : kKeptFiles) {
    if (IsKeptName(part, kept, own)) {
      return kept.Match == Kept::Suffix ? "it ends like the updater's own working files"
                                        : "it is the name of the updater's own file " + LongNameOf(kept, own);
    }
  }
  for (const KeptFile& kept : kKeptFiles) {
    if (MayBeShortAliasOf(part, kept, own)) return "it may be a short (8.3) name of the updater's own files";
  }
  // Whatever else the file system answers to (a short name an administrator
  // set, say): what the name opens in the folders where the updater keeps
  // its files. Only a name of at most 8.3 letters can be a short name.
  if (own.AppDir.empty() || !FitsShortForm(part)) return {};
  for (const bool staging : {true, false}) {
    const std::optional<std::string> held = HeldNameIn(own, staging, part);
    if (!held || SameNameIgnoringCase(*held, part)) continue;
    for (const KeptFile& kept : kKeptFiles) {
      if (IsKeptName(*held, kept, own)) return "it is another name of the updater's own file " + *held;
    }
  }
  return {};
}

}  // namespace

OwnFolderAliases ReadOwnFolderAliases(const std::string& appDir) {
  return {FolderAliases::Read(paths::StagingFolder(appDir)), FolderAliases::Read(appDir)};
}

std::string WhyNameIsRefused(std::string_view name, const OwnFiles& own) {
  if (name.empty()) return "it is empty";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = name.find('\\', start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (std::string problem = PartProblem(part); !problem.empty()) return problem;
    if (end == std::string_view::npos) return KeptFileProblem(part, own);
    start = end + 1;
  }
}

bool IsConfinedName(std::string_view name, const OwnFiles& own) {
  return WhyNameIsRefused(name, own).empty();
}

}  // namespace vx
