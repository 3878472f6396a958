// libFuzzer target: the manifest parser, fed whatever a server could send.
// Beyond "no crash, no over-read": whatever it accepts, the writer writes
// back into the same manifest, and every entry is found under its path.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "trust/manifest.h"
#include "trust/manifest_acceptance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vx::ManifestParse parsed = vx::ParseManifest(text);
  vx::JudgeManifest(vx::SignatureCheck::Valid, parsed, 0, 1);
  if (!parsed.Ok()) {
    if (parsed.Detail.empty() || !parsed.Value.Entries.empty()) __builtin_trap();
    return 0;
  }
  const vx::ManifestParse again = vx::ParseManifest(vx::WriteManifest(parsed.Value));
  if (!again.Ok() || !(again.Value == parsed.Value)) __builtin_trap();
  for (const auto& entry : parsed.Value.Entries) {
    if (parsed.Value.Find(entry.Path) != &entry) __builtin_trap();
  }
  return 0;
}
