// What a resumed transfer reads from outside: the resume record on the
// desk's disk, where anything may have written it, and the Content-Range of
// a server's 206. On any bytes: no crash, a record is taken only in the
// exact form the updater writes, with a validator that may go back in a
// header line, and a Content-Range only when it is the very rest asked for.
//   The input's first 16 bytes give the object's size and the byte a
//   continuation starts from (two 64-bit numbers, little-endian, any value);
//   the rest is the record's text and, tried on its own, a Content-Range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/content_range.h"
#include "net/validators.h"
#include "trust/sha256.h"
#include "worker/fetch/resume_record.h"

namespace {

std::int64_t Number(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return static_cast<std::int64_t>(value);
}

void CheckRecord(std::string_view text, const vx::ManifestEntry& line) {
  const auto validator = vx::RecordedValidator(text, line);
  if (validator) {
    if (!vx::net::IsSendableValidator(*validator)) std::abort();
    // Only the text the updater would write for this object is taken.
    if (vx::ResumeRecordText(line, *validator) != text) std::abort();
  }
  // Any sendable value written as a record is read back as it was.
  if (vx::net::IsSendableValidator(text)) {
    const auto again = vx::RecordedValidator(vx::ResumeRecordText(line, text), line);
    if (!again || *again != text) std::abort();
  }
}

void CheckContentRange(std::string_view value, std::int64_t from, std::int64_t total) {
  const std::string wanted = vx::net::RestRange(from, total);
  const bool inside = from > 0 && from < total;
  if (wanted.empty() == inside) std::abort();
  if (vx::net::IsRestRange(value, from, total) && (!inside || value.find(wanted) == std::string_view::npos))
    std::abort();
  if (inside && !vx::net::IsRestRange(" " + wanted + "\t", from, total)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 16), size - 16);
  vx::ManifestEntry line;
  line.Size = Number(data);
  line.Digest = *vx::Sha256Of(std::string("object"));
  CheckRecord(text, line);
  CheckContentRange(text, Number(data + 8), line.Size);
  return 0;
}
