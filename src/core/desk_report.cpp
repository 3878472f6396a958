/*
 * Builds the one-line report a desk sends about itself and reads such a line back.
 * FormatDeskReport joins the fields; ParseDeskReport cuts them off one by one with NextField,
 * looks up the name with FieldIndex and lets TakeField check and store the value. Only the reader
 * checks, so the caller must fill in Id and Version: an empty one is written but refused when
 * read.
 */
#include "core/desk_report.h"

#include <array>
#include <iterator>

#include "sys/number_text.h"
#include "trust/sha256.h"

namespace vx {
namespace {

// This compares counts only, so words out of the enum's order would still pass. RevokedKey must be
// the last outcome; one added after it has to be named here instead.
static_assert(std::size(kDeskOutcomeWords) == static_cast<std::size_t>(DeskOutcome::RevokedKey) + 1,
              "one word per outcome");

// Changing the label deals every desk a new id.
constexpr std::string_view kIdLabel = "vxupdate-desk-id\n";
constexpr std::size_t kIdDigits = 16;
constexpr std::size_t kMaxVersionLength = 32;

// A version is what the build writes: digits and dots.
bool IsVersionText(std::string_view text) {
  if (text.empty() || text.size() > kMaxVersionLength) return false;
  for (char c : text) {
    if (!IsDecimalDigit(c) && c != '.') return false;
  }
  return true;
}

// Takes the next "name=value" off `rest` (not empty, no leading blank);
// fields are separated by ";" with blanks after it.
bool NextField(std::string_view& rest, std::string_view& name, std::string_view& value) {
  const std::size_t end = rest.find(';');
  std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  const std::size_t equals = field.find('=');
  // An empty field, as in "v=1;;seq=2", has no "=" and fails the whole report. A single ";" at the
  // very end passes, since nothing is left to read after it.
  if (equals == std::string_view::npos) return false;
  name = field.substr(0, equals);
  value = field.substr(equals + 1);
  return true;
}

// The order must match kNames in FieldIndex, and kFieldCount must stay last because it sizes the
// arrays.
enum Field { kId, kVersion, kSequence, kRing, kBucket, kLast, kFieldCount };

int FieldIndex(std::string_view name) {
  static constexpr std::array<std::string_view, kFieldCount> kNames = {"id",   "v",      "seq",
                                                                       "ring", "bucket", "last"};
  for (int i = 0; i < kFieldCount; ++i) {
    if (kNames[i] == name) return i;
  }
  return -1;
}

bool TakeField(int field, std::string_view value, DeskReport& report) {
  switch (field) {
    case kId:
      if (value.size() != kIdDigits || !IsLowerHexText(value)) return false;
      report.Id = value;
      return true;
    case kVersion:
      if (!IsVersionText(value)) return false;
      report.Version = value;
      return true;
    case kSequence:
      // The largest 64-bit number, 18446744073709551615, has 20 digits, so a longer text could
      // only be padded.
      if (const auto sequence = ParseDecimal(value); sequence && value.size() <= 20) {
        report.Sequence = *sequence;
        return true;
      }
      return false;
    case kRing:
      if (value != "early" && value != "late" && value != "-") return false;
      report.Ring = value;
      return true;
    case kBucket:
      if (value == "-") return true;
      if (const auto bucket = ParseDecimal(value, 9999); bucket && value.size() <= 4) {
        report.Bucket = static_cast<int>(*bucket);
        return true;
      }
      return false;
    case kLast:
      if (const auto last = ParseDeskOutcome(value)) {
        report.Last = *last;
        return true;
      }
      return false;
  }
  return false;
}

}  // namespace

std::string to_string(DeskOutcome outcome) { return kDeskOutcomeWords[static_cast<std::size_t>(outcome)]; }

std::optional<DeskOutcome> ParseDeskOutcome(std::string_view word) {
  for (std::size_t i = 0; i < std::size(kDeskOutcomeWords); ++i) {
    if (word == kDeskOutcomeWords[i]) return static_cast<DeskOutcome>(i);
  }
  return std::nullopt;
}

bool IsDeskError(DeskOutcome outcome) {
  switch (outcome) {
    case DeskOutcome::None:
    case DeskOutcome::Current:
    case DeskOutcome::Installed:
    case DeskOutcome::Cancelled:
      return false;
    // Any outcome not listed above counts as trouble, so a new harmless one must be added there.
    default:
      return true;
  }
}

std::string DeskId(std::string_view identity, std::string_view scope) {
  Sha256 hash;
  hash.Update(kIdLabel);
  hash.Update(scope);
  // The line end keeps the two parts apart: without it, scope "ab" with identity "c" would hash
  // like "a" with "bc".
  hash.Update("\n");
  hash.Update(identity);
  const std::optional<Sha256Digest> digest = hash.Finish();
  if (!digest) return {};
  // Two digits come from each byte, so the first 8 bytes of the digest give the 16 digits.
  return EncodeHex(digest->data(), kIdDigits / 2);
}

std::string FormatDeskReport(const DeskReport& report) {
  return "id=" + report.Id + "; v=" + report.Version + "; seq=" + std::to_string(report.Sequence) +
         "; ring=" + (report.Ring.empty() ? std::string("-") : report.Ring) +
         "; bucket=" + (report.Bucket ? std::to_string(*report.Bucket) : std::string("-")) +
         "; last=" + to_string(report.Last);
}

std::optional<DeskReport> ParseDeskReport(std::string_view value) {
  DeskReport report;
  std::array<bool, kFieldCount> seen{};
  std::string_view rest = value;
  std::string_view name;
  std::string_view text;
  for (;;) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) break;
    if (!NextField(rest, name, text)) return std::nullopt;
    const int field = FieldIndex(name);
    // The order matters: an unknown name gives -1, which must not index `seen`, and a repeated
    // field is refused before it can overwrite the first value.
    if (field < 0 || seen[field] || !TakeField(field, text, report)) return std::nullopt;
    seen[field] = true;
  }
  // An absent ring or bucket is still written as "-", so a field left out altogether refuses the
  // report.
  for (bool each : seen) {
    if (!each) return std::nullopt;
  }
  return report;
}

}  // namespace vx
