/*
 * Keeps the desk's last outcome, bucket and held publication in a small text file between runs.
 * ReadDeskState and WriteDeskState handle the file, ParseDeskState and FormatDeskState its bytes.
 * The parser takes the lines only in the order the formatter writes them, so the two must change
 * together.
 */
#include "core/desk_state.h"

#include "sys/files.h"
#include "sys/number_text.h"

namespace vx {
namespace {

constexpr std::string_view kTag = "vxupdate-desk 1\n";
// The longest state with a four-digit bucket takes 75 bytes (16 + 21 + 12 + 26), well inside this
// bound.
constexpr std::size_t kMaxStateBytes = 256;

// The text of `key` on the line starting "key ", which must end in LF.
std::optional<std::string_view> LineValue(std::string_view& rest, std::string_view key) {
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  // The length test comes first, so that the character after the key exists when it is compared.
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ')
    return std::nullopt;
  return line.substr(key.size() + 1);
}

}  // namespace

std::string DeskStatePath(const std::string& appDir) { return appDir + "Update\\" + kDeskStateFileName; }

std::optional<DeskState> ParseDeskState(std::string_view bytes) {
  if (bytes.size() > kMaxStateBytes || bytes.substr(0, kTag.size()) != kTag) return std::nullopt;
  std::string_view rest = bytes.substr(kTag.size());
  const auto last = LineValue(rest, "last");
  const auto bucket = LineValue(rest, "bucket");
  const auto held = LineValue(rest, "held");
  // Each LineValue call took one line off `rest`, so anything still there is an extra line and
  // refuses the file.
  if (!last || !bucket || !held || !rest.empty()) return std::nullopt;
  DeskState state;
  const auto outcome = ParseDeskOutcome(*last);
  if (!outcome) return std::nullopt;
  state.Last = *outcome;
  if (*bucket != "-") {
    const auto value = ParseDecimal(*bucket, 9999);
    if (!value) return std::nullopt;
    state.Bucket = static_cast<int>(*value);
  }
  if (*held != "-") {
    state.Held = ParseDecimal(*held);
    // "-" was handled above, so an empty Held here means a bad number, which must not pass for
    // "nothing held".
    if (!state.Held) return std::nullopt;
  }
  return state;
}

std::string FormatDeskState(const DeskState& state) {
  return std::string(kTag) + "last " + to_string(state.Last) + "\nbucket " +
         (state.Bucket ? std::to_string(*state.Bucket) : std::string("-")) + "\nheld " +
         (state.Held ? std::to_string(*state.Held) : std::string("-")) + "\n";
}

DeskState ReadDeskState(const std::string& path) {
  const auto bytes = FileExists(path) ? ReadWholeFile(path) : std::nullopt;
  const auto state = bytes ? ParseDeskState(*bytes) : std::nullopt;
  return state ? *state : DeskState{};
}

bool WriteDeskState(const std::string& path, const DeskState& state) {
  const std::string temporary = path + ".tmp";
  if (!WriteWholeFile(temporary, FormatDeskState(state))) {
    DeleteFileAt(temporary);
    return false;
  }
  // The old state stays untouched until the new bytes are written whole.
  return PutFileInPlace(temporary, path);
}

}  // namespace vx
