/*
 * Reads and writes the text form of a manifest. ParseManifest gives the text to a Parser, whose
 * Run reads the header in a fixed order and then either plain entry lines or keyword lines, the
 * latter through a table of member-function readers. The readers share the result, the text
 * position and the line number; the first failure records an error, and `false` passes up to Run,
 * which blanks the value. Sorting comes last, and Manifest::Find depends on it. The writers
 * further down produce the same line forms, so both halves must change together.
 */
#include "trust/manifest.h"

#include <algorithm>
#include <limits>
#include <span>

#include "net/url.h"
#include "sys/base64.h"
#include "sys/number_text.h"

namespace vx {
namespace {

// Sizes are parsed as unsigned but stored as std::int64_t; this cap keeps the cast from turning
// negative.
constexpr std::uint64_t kMaxSize = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::size_t kDigestHexLength = 64;

// A piece of hostile input, safe to put in a log line.
std::string Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Counts input bytes, not output. Each may grow to four characters, so a quoted text has at most
  // 48 * 4 + 3 + 2 = 197 characters.
  constexpr std::size_t kShown = 48;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    // Without the unsigned cast a byte above 0x7F could be negative and `c >> 4` would index
    // outside kHex. The backslash is escaped too, so a literal "\x0A" in the input does not look
    // like an escaped line feed.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  if (text.size() > kShown) out += "...";
  return out + "\"";
}

// Decimal without sign or leading zeros, at most `max`: one spelling for
// each number, so the canonical text is the text signed.
std::optional<std::uint64_t> ParseNumberField(std::string_view text, std::uint64_t max) {
  // The length test lets "0" itself through, while "00" and "07" are refused.
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  return ParseDecimal(text, max);
}

std::optional<Sha256Digest> ParseDigest(std::string_view text) {
  if (text.size() != kDigestHexLength || !IsLowerHexText(text)) return std::nullopt;
  const auto bytes = DecodeHex(text);
  // The size test guards the copy below, which writes into an array of fixed length.
  if (!bytes || bytes->size() != Sha256Digest{}.size()) return std::nullopt;
  Sha256Digest digest{};
  std::copy(bytes->begin(), bytes->end(), digest.begin());
  return digest;
}

// A digit of a %XX escape: upper case only, as the updater writes them.
int EscapeDigitValue(char c) { return c >= 'a' && c <= 'f' ? -1 : HexDigitValue(c); }

// Empty when `path` is exactly what the updater requests for some name, else
// the reason it is not.
std::string RequestPathProblem(std::string_view path) {
  if (path.empty()) return "the path is empty";
  std::string raw;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    // Only bare letters get here: the digits of an escape are skipped by `i += 2`, so the capital
    // in "%C3" does not trip this test.
    if (c >= 'A' && c <= 'Z')
      return "the path " + Quote(path) + " has upper-case letters (requests are lower case)";
    if (c != '%') {
      raw += c;
      continue;
    }
    // The bound is tested first, so no digit is read past the end: in "a%4" the escape starts at
    // 1, and 1 + 2 >= 3 refuses it.
    if (i + 2 >= path.size() || EscapeDigitValue(path[i + 1]) < 0 || EscapeDigitValue(path[i + 2]) < 0) {
      return "the path " + Quote(path) + " has a malformed %XX escape (upper-case hex digits)";
    }
    // "%C3" gives 12 << 4 | 3 = 0xC3. The result is a raw byte and may be part of a longer
    // character.
    raw += static_cast<char>(EscapeDigitValue(path[i + 1]) << 4 | EscapeDigitValue(path[i + 2]));
    i += 2;
  }
  // Encoding the decoded name again must give back the same text. This catches a byte that was
  // escaped without need or left bare where the encoder escapes it, so that each file has one
  // spelling and paths can be compared as plain bytes.
  if (ManifestRequestPath(raw) != path) {
    return "the path " + Quote(path) + " is not encoded as the updater requests it";
  }
  return {};
}

// 2000 is a leap year through the 400 rule, 1900 is not.
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month) {
  // `month` must be 1 to 12, as it indexes the table unchecked; ParseManifestTime tests the month
  // before it calls this.
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads the fixed-width digits text[at, at + count); -1 when they are not.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  // With at most four digits the value fits an int. The -1 lies below each lower bound in
  // ParseManifestTime, so a field that is not a number fails the range test there and needs no
  // check of its own.
  const auto value = ParseDecimal(text.substr(at, count));
  return value ? static_cast<int>(*value) : -1;
}

// `v` must be 0 to 99; 7 gives "07".
void AppendTwoDigits(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

// The fields of one line, split at single blanks.
std::vector<std::string_view> SplitFields(std::string_view line) {
  // Blanks are not merged: "a  b" gives "a", "" and "b", which lets callers refuse doubled blanks
  // by looking for an empty field. An empty line gives one empty field, so fields[0] always
  // exists. The views point into `line`.
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const auto blank = line.find(' ', start);
    fields.push_back(
        line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) return fields;
    start = blank + 1;
  }
}

// The first line's version, or 0; `version` gets the text after the tag.
int FormatOfFirstLine(std::string_view text, std::string_view& version) {
  // The result is -1 when the tag is absent and 0 when the tag is there with a version this code
  // does not know; ReadHeader words the two failures differently.
  const std::string_view first = text.substr(0, text.find('\n'));
  const std::string tag = std::string(kManifestTag) + " ";
  if (first.substr(0, tag.size()) != tag) return -1;
  version = first.substr(tag.size());
  // The CR is dropped only so that the version is still recognised. NextLine then refuses the
  // line, and the message speaks of CR LF instead of an unsupported version.
  if (!version.empty() && version.back() == '\r') version.remove_suffix(1);
  if (version == std::to_string(kManifestVersion)) return kManifestVersion;
  if (version == std::to_string(kSignedManifestVersion)) return kSignedManifestVersion;
  return 0;
}

constexpr std::string_view kSignatureKeyword = "signature";

class Parser;

// One kind of format-2 line after the header: its keyword, how many fields
// follow the keyword, whether it may occur more than once, and its reader.
// Later kinds of lines are one more row here.
struct LineKind {
  std::string_view Keyword;
  // Counts the values without the keyword. The rollout, patch, key and root readers index that
  // many fields unchecked, so this number must cover the highest index a reader uses.
  std::size_t Fields;
  bool Repeats;
  bool (Parser::*Read)(const std::vector<std::string_view>& fields);
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  ManifestParse Run() {
    Parse();
    if (result_.Error != ManifestError::None) {
      // Entries read before the failure are dropped, so a caller sees either a complete manifest
      // or an empty one with an error.
      result_.Value = Manifest{};
      result_.Signature.clear();
    }
    // Moves the result out, so Run is good for one call per Parser.
    return std::move(result_);
  }

  bool ReadFileLine(const std::vector<std::string_view>& fields) {
    ManifestEntry entry;
    if (!ReadEntryFields(fields, entry, "expected \"file PATH SIZE YYYY-MM-DDTHH:MM:SSZ SHA256\""))
      return false;
    AddEntry(std::move(entry));
    patchableLine_ = lineNumber_;
    return true;
  }

  // PATH BASE_SHA256 PATCH_SHA256 PATCH_SIZE, right after the file line of
  // PATH or another of its patch lines: a desk looks a patch up by its base,
  // so two for one base, or one from the file to itself, are refused.
  bool ReadPatchLine(const std::vector<std::string_view>& fields) {
    auto& entries = result_.Value.Entries;
    if (patchableLine_ + 1 != lineNumber_ || entries.empty() || entries.back().Path != fields[0]) {
      return Malformed("the patch line for " + Quote(fields[0]) +
                       " does not follow the file line of that path");
    }
    ManifestEntry& entry = entries.back();
    ManifestPatch patch;
    const auto base = ParseDigest(fields[1]);
    if (!base) return Malformed("base SHA-256 " + Quote(fields[1]) + " is not 64 lower-case hex digits");
    const auto digest = ParseDigest(fields[2]);
    if (!digest) return Malformed("patch SHA-256 " + Quote(fields[2]) + " is not 64 lower-case hex digits");
    const auto size = ParseNumberField(fields[3], kMaxSize);
    if (!size || *size == 0) {
      return Malformed(size ? "patch size 0 (a patch has at least one frame)"
                            : NumberProblem("patch size", fields[3]));
    }
    if (*base == entry.Digest) return Malformed("a patch from the file's own bytes");
    if (entry.PatchFrom(*base) != nullptr) return Malformed("a second patch for base " + Quote(fields[1]));
    patch.Base = *base;
    patch.PatchDigest = *digest;
    patch.PatchSize = static_cast<std::int64_t>(*size);
    // Inserting at the lower bound keeps Patches in ascending order of Base, whatever order the
    // lines came in. AppendEntryLines writes them in that order too.
    const auto at =
        std::lower_bound(entry.Patches.begin(), entry.Patches.end(), patch.Base,
                         [](const ManifestPatch& p, const Sha256Digest& b) { return p.Base < b; });
    entry.Patches.insert(at, patch);
    patchableLine_ = lineNumber_;
    return true;
  }

  // rollout PERCENT SALT
  bool ReadRolloutLine(const std::vector<std::string_view>& fields) {
    // 0 and 100 are both accepted; "05" and "101" are not.
    const auto percent = ParseNumberField(fields[0], 100);
    if (!percent)
      return Malformed("rollout share " + Quote(fields[0]) + " is not a whole percent from 0 to 100");
    if (fields[1].size() != kRolloutSaltLength || !IsLowerHexText(fields[1])) {
      return Malformed("rollout salt " + Quote(fields[1]) + " is not " + std::to_string(kRolloutSaltLength) +
                       " lower-case hex digits");
    }
    result_.Value.Rollout = ManifestRollout{static_cast<int>(*percent), std::string(fields[1])};
    return true;
  }

  // key GENERATION EXPIRES SCOPE KEY SIGNATURE: the delegated signing key.
  bool ReadKeyLine(const std::vector<std::string_view>& fields) {
    ManifestDelegation delegation;
    // ParseNumberField accepts 0, so the lowest generation needs its own test.
    const auto generation = ParseNumberField(fields[0], kMaxKeyGeneration);
    if (!generation || *generation == 0)
      return Malformed("key generation " + Quote(fields[0]) + " is not a whole number from 1 to " +
                       std::to_string(kMaxKeyGeneration));
    const auto expires = ParseManifestTime(fields[1]);
    if (!expires) return Malformed("key expiry " + Quote(fields[1]) + " is not YYYY-MM-DDTHH:MM:SSZ");
    if (fields[2] != kAnyScope && ManifestScopeName(fields[2]) != fields[2])
      return Malformed("key scope " + Quote(fields[2]) + " is neither \"*\" nor a folder name as requested");
    const auto key = ParseP256PublicKeyBase64(fields[3]);
    if (!key.Ok()) return Malformed("the key line's key is not a P-256 public key: " + key.Detail());
    // The key is kept as parsed; the signed text is written from it, so
    // only the one spelling the strict parser takes can be signed.
    auto signature = DecodeBase64(fields[4]);
    if (!signature.Ok() || signature.Value().empty())
      return Malformed("the key line's signature is not base64");
    delegation.Generation = *generation;
    delegation.Expires = *expires;
    delegation.Scope = std::string(fields[2]);
    delegation.Key = key.Value();
    delegation.Signature = std::move(signature).Value();
    result_.Value.Delegation = std::move(delegation);
    return true;
  }

  // root KEY SIGNATURE: one step of the root's rotation, in order.
  bool ReadRootLine(const std::vector<std::string_view>& fields) {
    constexpr std::size_t kMaxRootSteps = 64;
    // Tested before the line is read: 64 steps are taken and the 65th is refused. This also bounds
    // the work in FollowKeyChain, which may make one signature check for each step.
    if (result_.Value.RootSteps.size() == kMaxRootSteps)
      return Malformed("more than " + std::to_string(kMaxRootSteps) + " \"root\" lines");
    const auto key = ParseP256PublicKeyBase64(fields[0]);
    if (!key.Ok()) return Malformed("the root line's key is not a P-256 public key: " + key.Detail());
    auto signature = DecodeBase64(fields[1]);
    if (!signature.Ok() || signature.Value().empty())
      return Malformed("the root line's signature is not base64");
    // Only the form has been checked so far. Whether the previous root signed this key is decided
    // in FollowKeyChain, which depends on the steps keeping the order of their lines.
    result_.Value.RootSteps.push_back({key.Value(), std::move(signature).Value()});
    return true;
  }

  // stable PATH SIZE TIME SHA256: a file of the stable set.
  bool ReadStableLine(const std::vector<std::string_view>& fields) {
    ManifestEntry entry;
    if (!ReadEntryFields(fields, entry, "expected \"stable PATH SIZE YYYY-MM-DDTHH:MM:SSZ SHA256\""))
      return false;
    // Stable entries have their own list and line numbers, so the same path may stand once in each
    // set. patchableLine_ is left alone, and so a patch line cannot follow a stable line.
    result_.Value.StableEntries.push_back(std::move(entry));
    stableLineOf_.push_back(lineNumber_);
    return true;
  }

 private:
  // The table, defined below the class (its rows name the readers).
  static std::span<const LineKind> LineKinds();

  void Parse() {
    // Refusing by size first bounds the work and memory that the rest of the parse can take.
    if (text_.size() > kMaxManifestBytes) {
      Fail(ManifestError::TooLarge,
           "the manifest is larger than " + std::to_string(kMaxManifestBytes) + " bytes");
      return;
    }
    if (!ReadHeader()) return;
    const bool parsed =
        result_.Value.Format == kSignedManifestVersion ? ReadKeywordLines() : ReadPlainLines();
    if (!parsed) return;
    // This has to wait until every line is read, because the rollout line may come after the
    // stable lines. The message names the first stable line.
    if (!result_.Value.StableEntries.empty() && !result_.Value.Rollout) {
      Fail(ManifestError::Malformed, "line " + std::to_string(stableLineOf_.front()) +
                                         ": a \"stable\" line without a \"rollout\" line");
      return;
    }
    // The second list is sorted only when the first one passed, so an error about the first is not
    // overwritten.
    if (SortAndCheckDuplicates(result_.Value.Entries, lineOf_))
      SortAndCheckDuplicates(result_.Value.StableEntries, stableLineOf_);
  }

  // Format 1: every line after the header is a file line without keyword.
  bool ReadPlainLines() {
    std::string_view line;
    while (NextLine(line)) {
      ManifestEntry entry;
      if (!ReadEntryFields(SplitFields(line), entry,
                           "expected \"PATH SIZE YYYY-MM-DDTHH:MM:SSZ SHA256\" separated by single blanks"))
        return false;
      AddEntry(std::move(entry));
    }
    // NextLine returns false both at the end of the text and on a broken line; only the recorded
    // error tells them apart.
    return result_.Error == ManifestError::None;
  }

  // Format 2: keyword lines, the signature line last.
  bool ReadKeywordLines() {
    std::vector<std::string_view> seen;
    std::string_view line;
    while (NextLine(line)) {
      const auto fields = SplitFields(line);
      // The signature line leaves the loop before the table lookup, so it has no row there, and
      // ReadSignatureLine does its own field count.
      if (fields[0] == kSignatureKeyword) return ReadSignatureLine(fields);
      const LineKind* kind = nullptr;
      for (const LineKind& k : LineKinds()) {
        if (fields[0] == k.Keyword) kind = &k;
      }
      if (kind == nullptr) return Malformed("unknown line kind " + Quote(fields[0]));
      // The keyword is counted in `fields`, hence the + 1: a rollout line must split into 2 + 1 =
      // 3. The readers depend on this test for their indexing and for having no empty field.
      if (fields.size() != kind->Fields + 1 ||
          std::any_of(fields.begin(), fields.end(), [](auto f) { return f.empty(); })) {
        return Malformed("expected \"" + std::string(kind->Keyword) + "\" and " +
                         std::to_string(kind->Fields) + " fields separated by single blanks");
      }
      if (!kind->Repeats) {
        if (std::find(seen.begin(), seen.end(), kind->Keyword) != seen.end())
          return Malformed("a second " + Quote(kind->Keyword) + " line");
        seen.push_back(kind->Keyword);
      }
      std::vector<std::string_view> values(fields.begin() + 1, fields.end());
      if (!(this->*(kind->Read))(values)) return false;
    }
    if (result_.Error != ManifestError::None) return false;
    ++lineNumber_;
    return Malformed("missing the \"signature\" line (the last line)");
  }

  bool ReadSignatureLine(const std::vector<std::string_view>& fields) {
    // NextLine has already moved position_ past this line, so any byte left over belongs to
    // something after the signature, which the signature would not cover.
    if (position_ != text_.size()) return Malformed("the \"signature\" line is not the last line");
    if (fields.size() != 2) return Malformed("expected \"signature BASE64\"");
    auto signature = DecodeBase64(fields[1]);
    if (!signature.Ok() || signature.Value().empty()) return Malformed("the signature is not base64");
    result_.Signature = std::move(signature).Value();
    return true;
  }

  // Always returns false, so a reader can record the error and leave in one `return` statement.
  bool Fail(ManifestError error, std::string detail) {
    result_.Error = error;
    result_.Detail = std::move(detail);
    return false;
  }
  bool Malformed(const std::string& what) {
    return Fail(ManifestError::Malformed, "line " + std::to_string(lineNumber_) + ": " + what);
  }

  // The next line without its LF; false at the end of the text or on a
  // broken line (then result_ holds the error).
  bool NextLine(std::string_view& line) {
    // A clean end sets no error. Callers that need another line must turn this into a failure
    // themselves, as NextRequiredLine does.
    if (position_ == text_.size()) return false;
    ++lineNumber_;
    const auto end = text_.find('\n', position_);
    // The length leaves out the LF. It is tested before the missing line end, so an overlong last
    // line without LF is reported as too long.
    const std::size_t length = (end == std::string_view::npos ? text_.size() : end) - position_;
    if (length > kMaxManifestLine)
      return Malformed("longer than " + std::to_string(kMaxManifestLine) + " bytes");
    if (end == std::string_view::npos)
      return Malformed("no line end (every line ends in LF, the last one too)");
    line = text_.substr(position_, length);
    position_ = end + 1;
    if (!line.empty() && line.back() == '\r')
      return Malformed("ends in CR LF (the manifest uses LF line ends)");
    if (line.find('\t') != std::string_view::npos)
      return Malformed("has a tab (fields are separated by one blank)");
    return true;
  }

  bool NextRequiredLine(std::string_view& line, const char* what) {
    // Turns a clean end of the text into an error naming the missing line, while a broken line
    // keeps the message NextLine gave it.
    if (NextLine(line)) return true;
    if (result_.Error != ManifestError::None) return false;
    ++lineNumber_;
    return Malformed(std::string("missing ") + what);
  }

  bool ReadHeader() {
    // The first line decides whether this is a manifest at all.
    if (text_.empty()) return Fail(ManifestError::UnknownFormat, "the manifest is empty");
    std::string_view version;
    const int format = FormatOfFirstLine(text_, version);
    if (format < 0) {
      // The mark sits before the tag and makes its comparison fail. It is reported separately
      // because most editors do not show it, and the quoted first line alone would be puzzling.
      const bool bom = text_.substr(0, 3) == "\xEF\xBB\xBF";
      return Fail(
          ManifestError::UnknownFormat,
          bom ? "not a VxUpdate manifest (it starts with a UTF-8 byte-order mark)"
              : "not a VxUpdate manifest (first line " + Quote(text_.substr(0, text_.find('\n'))) + ")");
    }
    if (format == 0) {
      return Fail(ManifestError::UnknownFormat, "manifest format version " + Quote(version) +
                                                    " is not supported (this updater reads versions " +
                                                    std::to_string(kManifestVersion) + " and " +
                                                    std::to_string(kSignedManifestVersion) + ")");
    }
    result_.Value.Format = format;
    std::string_view line;
    if (!(NextLine(line) && ReadSequence() && ReadExpires())) return false;
    return format == kManifestVersion || ReadScope();
  }

  // The value of the header line `keyword VALUE` that must come next.
  std::optional<std::string_view> HeaderValue(std::string_view keyword, const std::string& shape) {
    std::string_view line;
    const std::string what = "the \"" + std::string(keyword) + "\" line";
    if (!NextRequiredLine(line, what.c_str())) return std::nullopt;
    const auto fields = SplitFields(line);
    // An empty value passes: "scope " splits into two fields, the second one empty. That is why
    // ReadScope tests for it.
    if (fields.size() != 2 || fields[0] != keyword) {
      Malformed("expected \"" + std::string(keyword) + " " + shape + "\"");
      return std::nullopt;
    }
    return fields[1];
  }

  bool ReadSequence() {
    const auto text = HeaderValue("sequence", "NUMBER");
    if (!text) return false;
    // The sequence is stored unsigned, so it may use the full 64-bit range, unlike the sizes.
    const auto value = ParseNumberField(*text, std::numeric_limits<std::uint64_t>::max());
    if (!value) return Malformed(NumberProblem("sequence", *text));
    result_.Value.Sequence = *value;
    return true;
  }

  bool ReadExpires() {
    const auto text = HeaderValue("expires", "YYYY-MM-DDTHH:MM:SSZ");
    if (!text) return false;
    const auto value = ParseManifestTime(*text);
    if (!value) return Malformed("expiry " + Quote(*text) + " is not a UTC time YYYY-MM-DDTHH:MM:SSZ");
    result_.Value.Expires = *value;
    return true;
  }

  bool ReadScope() {
    const auto text = HeaderValue("scope", "NAME");
    if (!text) return false;
    // RequestPathProblem has no objection to a slash, as a path may have folders; a scope is a
    // single name, so the slash is tested here.
    if (text->empty() || text->find('/') != std::string_view::npos || !RequestPathProblem(*text).empty()) {
      return Malformed("scope " + Quote(*text) +
                       " is not a folder name encoded as the updater requests it (lower case, %XX)");
    }
    result_.Value.Scope = std::string(*text);
    return true;
  }

  static std::string NumberProblem(const char* what, std::string_view text) {
    // Works by elimination and is meant only for text that ParseNumberField refused: what is
    // decimal and has no leading zeros must have been over the limit.
    if (!IsDecimalText(text)) return std::string(what) + " " + Quote(text) + " is not a decimal number";
    if (text.size() > 1 && text[0] == '0')
      return std::string(what) + " " + Quote(text) + " has leading zeros";
    return std::string(what) + " " + Quote(text) + " is too large";
  }

  // PATH SIZE TIME SHA256, in either format.
  bool ReadEntryFields(const std::vector<std::string_view>& fields, ManifestEntry& entry, const char* shape) {
    // Keyword lines have passed the same test in ReadKeywordLines; for format 1 this is the only
    // one, and the indexing below depends on it.
    if (fields.size() != 4 || std::any_of(fields.begin(), fields.end(), [](auto f) { return f.empty(); })) {
      return Malformed(shape);
    }
    if (const std::string problem = RequestPathProblem(fields[0]); !problem.empty())
      return Malformed(problem);
    const auto size = ParseNumberField(fields[1], kMaxSize);
    if (!size) return Malformed(NumberProblem("size", fields[1]));
    const auto time = ParseManifestTime(fields[2]);
    if (!time) return Malformed("time " + Quote(fields[2]) + " is not a UTC time YYYY-MM-DDTHH:MM:SSZ");
    const auto digest = ParseDigest(fields[3]);
    if (!digest) return Malformed("SHA-256 " + Quote(fields[3]) + " is not 64 lower-case hex digits");
    // The entry is filled only after all four fields have passed, so a refused line leaves it
    // untouched.
    entry.Path = std::string(fields[0]);
    entry.Size = static_cast<std::int64_t>(*size);
    entry.LastWrite = *time;
    entry.Digest = *digest;
    return true;
  }

  void AddEntry(ManifestEntry entry) {
    result_.Value.Entries.push_back(std::move(entry));
    // lineOf_ runs parallel to Entries: both grow together, and index i means the same entry in
    // each until the sort.
    lineOf_.push_back(lineNumber_);
  }

  // Sorts `entries` by path; false (and the error) when a path repeats.
  bool SortAndCheckDuplicates(std::vector<ManifestEntry>& entries, const std::vector<std::size_t>& lineOf) {
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].Path < entries[b].Path; });
    std::vector<ManifestEntry> sorted;
    sorted.reserve(entries.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      // Compared with the copy already moved into `sorted`.
      if (k > 0 && entries[order[k]].Path == sorted.back().Path) {
        return Fail(ManifestError::Malformed, "lines " + std::to_string(lineOf[order[k - 1]]) + " and " +
                                                  std::to_string(lineOf[order[k]]) + " both list " +
                                                  Quote(entries[order[k]].Path));
      }
      sorted.push_back(std::move(entries[order[k]]));
    }
    // From here on lineOf no longer matches `entries` by index, so line numbers must not be looked
    // up after the sort.
    entries = std::move(sorted);
    return true;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  // Counts from 1 and is 0 until the first line is read.
  std::size_t lineNumber_ = 0;
  std::vector<std::size_t> lineOf_;  // line number of each entry, for messages
  std::vector<std::size_t> stableLineOf_;
  std::size_t patchableLine_ = 0;  // the last file or patch line, which a patch line may follow
  ManifestParse result_;
};

std::span<const LineKind> Parser::LineKinds() {
  static const LineKind kinds[] = {
      {"file", 4, true, &Parser::ReadFileLine},     {"rollout", 2, false, &Parser::ReadRolloutLine},
      {"stable", 4, true, &Parser::ReadStableLine}, {"patch", 4, true, &Parser::ReadPatchLine},
      {"key", 5, false, &Parser::ReadKeyLine},      {"root", 2, true, &Parser::ReadRootLine},
  };
  // The table is static, so the span stays valid after the return.
  return kinds;
}

}  // namespace

std::string to_string(ManifestError error) {
  switch (error) {
    case ManifestError::None:
      return "no error";
    case ManifestError::TooLarge:
      return "manifest too large";
    case ManifestError::UnknownFormat:
      return "unknown manifest format";
    case ManifestError::Malformed:
      return "malformed manifest";
  }
  return "unknown error";
}

const ManifestPatch* ManifestEntry::PatchFrom(const Sha256Digest& base) const {
  // Returns a pointer into Patches, valid only until that vector changes. ReadPatchLine uses the
  // same search to refuse a second patch for one base.
  for (const ManifestPatch& patch : Patches) {
    if (patch.Base == base) return &patch;
  }
  return nullptr;
}

const ManifestEntry* Manifest::Find(std::string_view requestPath) const {
  // A binary search, so Entries must be sorted by Path with the same byte order. ParseManifest
  // leaves them so; a Manifest filled by hand must be sorted first. `requestPath` has to be in the
  // encoded form, and the pointer lasts until Entries changes.
  const auto it = std::lower_bound(Entries.begin(), Entries.end(), requestPath,
                                   [](const ManifestEntry& e, std::string_view p) { return e.Path < p; });
  return it != Entries.end() && it->Path == requestPath ? &*it : nullptr;
}

ManifestParse ParseManifest(std::string_view text) { return Parser(text).Run(); }

int ManifestFormatOf(std::string_view text) {
  std::string_view version;
  // Both failures, -1 and 0, come out as 0.
  return std::max(FormatOfFirstLine(text, version), 0);
}

std::optional<SignedText> SplitSignatureLine(std::string_view text, std::string& problem) {
  if (text.empty() || text.back() != '\n') {
    problem = "the last line does not end in LF";
    return std::nullopt;
  }
  // Starts before the final LF to find the one that ends the previous line. For a text of just
  // "\n" the subtraction wraps to npos, rfind finds position 0, and the empty line that results
  // fails the keyword test.
  const std::size_t before = text.rfind('\n', text.size() - 2);
  const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
  const std::string_view line = text.substr(start, text.size() - 1 - start);
  const std::string keyword = std::string(kSignatureKeyword) + " ";
  if (line.substr(0, keyword.size()) != keyword) {
    problem = "the last line is not a \"signature\" line";
    return std::nullopt;
  }
  auto signature = DecodeBase64(line.substr(keyword.size()));
  if (!signature.Ok() || signature.Value().empty()) {
    problem = "the signature line holds no base64";
    return std::nullopt;
  }
  // The LF before the signature line belongs to the signed part: "a\nsignature QQ==\n" has its
  // line start at 2, so the signed text is "a\n".
  return SignedText{text.substr(0, start), std::move(signature).Value()};
}

std::string SignatureLine(std::string_view derSignature) {
  return std::string(kSignatureKeyword) + " " + EncodeBase64(derSignature) + "\n";
}

// Builds the bytes the root signs for a delegation; FollowKeyChain rebuilds them from the parsed
// fields. The leading word differs from the one in RootSignedText, so a signature over one kind
// does not fit the other. Changing a blank or the final LF would make existing signatures fail.
std::string DelegationSignedText(const ManifestDelegation& delegation) {
  return "vxupdate-key " + std::to_string(delegation.Generation) + " " +
         FormatManifestTime(delegation.Expires) + " " + delegation.Scope + " " +
         EncodeBase64(EncodeP256PublicKeyInfo(delegation.Key)) + "\n";
}

std::string RootSignedText(const P256PublicKey& key) {
  return "vxupdate-root " + EncodeBase64(EncodeP256PublicKeyInfo(key)) + "\n";
}

std::string DelegationLine(const ManifestDelegation& delegation) {
  // The fields after the keyword stand in the order in which ReadKeyLine indexes them.
  return "key " + std::to_string(delegation.Generation) + " " + FormatManifestTime(delegation.Expires) + " " +
         delegation.Scope + " " + EncodeBase64(EncodeP256PublicKeyInfo(delegation.Key)) + " " +
         EncodeBase64(delegation.Signature) + "\n";
}

std::string RootLine(const ManifestRootStep& step) {
  return "root " + EncodeBase64(EncodeP256PublicKeyInfo(step.Key)) + " " + EncodeBase64(step.Signature) +
         "\n";
}

std::string ManifestScopeName(std::string_view name) {
  // An empty result means that `name` cannot be a scope. Backslashes are refused as well as
  // slashes, since the name must be a single folder.
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) return {};
  return ManifestRequestPath(name);
}

namespace {

// `keyword` PATH SIZE TIME SHA256 per entry, sorted by path ("" writes the
// keyword-less lines of format 1); a file line is followed by its patch
// lines, sorted by base.
void AppendEntryLines(std::string& out, const std::vector<ManifestEntry>& list, std::string_view keyword) {
  // Sorting pointers leaves the caller's list in its order and copies no entry.
  std::vector<const ManifestEntry*> entries;
  entries.reserve(list.size());
  for (const auto& e : list) entries.push_back(&e);
  std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->Path < b->Path; });
  // About 110 bytes a line; one allocation for a large folder.
  out.reserve(out.size() + entries.size() * 112);
  for (const ManifestEntry* e : entries) {
    if (!keyword.empty()) (out += keyword) += ' ';
    out += e->Path + " " + std::to_string(e->Size) + " " + FormatManifestTime(e->LastWrite) + " " +
           DigestHex(e->Digest) + "\n";
    // Only format 2 file lines carry patches; those of stable entries are not written, and
    // ReadPatchLine would refuse them there.
    if (keyword != "file") continue;
    std::vector<const ManifestPatch*> patches;
    for (const auto& p : e->Patches) patches.push_back(&p);
    std::sort(patches.begin(), patches.end(), [](auto* a, auto* b) { return a->Base < b->Base; });
    for (const ManifestPatch* p : patches) {
      out += "patch " + e->Path + " " + DigestHex(p->Base) + " " + DigestHex(p->PatchDigest) + " " +
             std::to_string(p->PatchSize) + "\n";
    }
  }
}

}  // namespace

// Writes everything but the signature line. The result in format 2 is the text to sign, and
// ParseManifest refuses it until the output of SignatureLine has been appended.
std::string WriteManifest(const Manifest& manifest) {
  const bool signedFormat = manifest.Format == kSignedManifestVersion;
  std::string out = std::string(kManifestTag) + " " + std::to_string(manifest.Format) + "\n";
  out += "sequence " + std::to_string(manifest.Sequence) + "\n";
  out += "expires " + FormatManifestTime(manifest.Expires) + "\n";
  if (signedFormat) out += "scope " + manifest.Scope + "\n";
  if (signedFormat) {
    // Root steps keep their order and are not sorted, because each is signed by the one before it.
    for (const ManifestRootStep& step : manifest.RootSteps) out += RootLine(step);
    if (manifest.Delegation) out += DelegationLine(*manifest.Delegation);
  }
  if (signedFormat && manifest.Rollout)
    out += "rollout " + std::to_string(manifest.Rollout->Percent) + " " + manifest.Rollout->Salt + "\n";
  AppendEntryLines(out, manifest.Entries, signedFormat ? "file" : "");
  // Stable entries without a rollout are left out, as the parser refuses a stable line on its own.
  if (signedFormat && manifest.Rollout) AppendEntryLines(out, manifest.StableEntries, "stable");
  return out;
}

std::string ManifestRequestPath(std::string_view name) {
  // The path checks above compare against this one encoder, so a change in it also changes which
  // manifests are accepted.
  return net::MakeFileUrl(std::string(), std::string(name));
}

std::optional<FileTime> ParseManifestTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SSZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const CivilTime c{Digits(text, 0, 4),  Digits(text, 5, 2),  Digits(text, 8, 2),
                    Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2)};
  // The order of the tests matters: the month is known to be 1 to 12 before DaysInMonth uses it as
  // an index. "2023-02-29" fails because that month has 28 days, and a second of 60 is refused.
  // 1601 is the first year a Windows file time can hold.
  if (c.Year < 1601 || c.Month < 1 || c.Month > 12 || c.Day < 1 || c.Day > DaysInMonth(c.Year, c.Month) ||
      c.Hour < 0 || c.Hour > 23 || c.Minute < 0 || c.Minute > 59 || c.Second < 0 || c.Second > 59) {
    return std::nullopt;
  }
  return CivilToFileTime(c);
}

std::string FormatManifestTime(FileTime time) {
  const CivilTime c = FileTimeToCivil(time);
  std::string out;
  // Year 2024 gives '2', '0' and then "24". A year above 9999 would lose its leading digit, so
  // ManifestTimeInRange should be asked first. Fractions of a second are not written.
  out += static_cast<char>('0' + c.Year / 1000 % 10);
  out += static_cast<char>('0' + c.Year / 100 % 10);
  AppendTwoDigits(out, c.Year % 100);
  out += '-';
  AppendTwoDigits(out, c.Month);
  out += '-';
  AppendTwoDigits(out, c.Day);
  out += 'T';
  AppendTwoDigits(out, c.Hour);
  out += ':';
  AppendTwoDigits(out, c.Minute);
  out += ':';
  AppendTwoDigits(out, c.Second);
  out += 'Z';
  return out;
}

bool ManifestTimeInRange(FileTime time) {
  // The added ticks admit the whole last second of 9999, since the written form drops the fraction
  // anyway.
  return time >= CivilToFileTime({1601, 1, 1, 0, 0, 0}) &&
         time <= CivilToFileTime({9999, 12, 31, 23, 59, 59}) + (kTicksPerSecond - 1);
}

}  // namespace vx
