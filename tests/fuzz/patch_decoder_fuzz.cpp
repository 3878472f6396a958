// The patch decoder's frame handling on any bytes, over one fixed base. The
// desk decodes only a patch whose size and SHA-256 the signed list names,
// but the decoder does not lean on that: it must survive every frame anyone
// can make, a publisher's faulty tool included: no crash, no output beyond
// the size it was told to expect, and an error once it has said so.
//   The input's first two bytes give the expected size in KiB (1-64); the
//   rest is the patch. The seeds are patches made with
//   `zstd -19 --patch-from=BASE` against the bytes Base() makes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "worker/fetch/patch_decoder.h"

namespace {

// 64 KiB of text-like bytes with some repetition, the same on every run.
const std::vector<char>& Base() {
  static const std::vector<char> base = [] {
    std::vector<char> bytes(64 * 1024);
    std::uint32_t state = 0x12345678;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      state = state * 1103515245 + 12345;
      bytes[i] = static_cast<char>('a' + (state >> 16) % 16);
    }
    return bytes;
  }();
  return base;
}

class CountingSink final : public vx::net::BodySink {
 public:
  bool Write(const char* data, std::size_t size) override {
    (void)data;
    bytes += size;
    return true;
  }
  std::uint64_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t expected = (1 + (data[0] | (data[1] << 8)) % 64) * 1024ull;
  CountingSink output;
  vx::PatchDecoder decoder(Base(), expected, output);
  // In three pieces at awkward places, as a connection delivers them.
  const char* patch = reinterpret_cast<const char*>(data + 2);
  const std::size_t length = size - 2;
  const std::size_t cuts[] = {length / 3, std::min(length / 3 + 1, length), length};
  std::size_t at = 0;
  bool refused = false;
  for (const std::size_t cut : cuts) {
    if (cut <= at) continue;
    if (!decoder.Write(patch + at, cut - at)) {
      refused = true;
      break;
    }
    at = cut;
  }
  const vx::PatchError error = refused ? decoder.Error() : decoder.Finish();
  if (output.bytes > expected) std::abort();
  if (refused && error == vx::PatchError::None) std::abort();
  if (!refused && error == vx::PatchError::None && output.bytes != expected) std::abort();
  return 0;
}
