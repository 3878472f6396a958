// Applies one binary patch as the updater does: the local copy read into
// memory as the base, the patch streamed through the decoder in 64 KiB
// pieces (a socket's worth), the result written to a file.
//   patch_bench BASE PATCH OUT EXPECTED_SIZE [hash]
// With "hash" the result is also hashed on its way to the file (SHA-256,
// the system's provider), as the updater checks every rebuilt file.
// Prints the in-process seconds (first line, from reading the base to the
// closed result) and the output rate; exit 1 on any error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sys/files.h"
#include "trust/sha256.h"
#include "worker/fetch/file_sink.h"
#include "worker/fetch/patch_decoder.h"

namespace {

class HashingSink final : public vx::net::BodySink {
 public:
  explicit HashingSink(vx::net::BodySink& next) : next_(next) {}
  bool Write(const char* data, std::size_t size) override {
    hash_.Update(data, size);
    return next_.Write(data, size);
  }
  bool Finish() { return hash_.Finish().has_value(); }

 private:
  vx::net::BodySink& next_;
  vx::Sha256 hash_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool hashing = argc == 6 && std::string(argv[5]) == "hash";
  if (argc != 5 && !hashing) {
    std::fprintf(stderr, "usage: patch_bench BASE PATCH OUT EXPECTED_SIZE [hash]\n");
    return 2;
  }
  const std::uint64_t expected = std::strtoull(argv[4], nullptr, 10);
  // The patch arrives from the network; here it is read up front, outside the timing.
  const auto patch = vx::ReadWholeFile(argv[2]);
  if (!patch) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const vx::PatchBase base = vx::LoadPatchBase(argv[1]);
  if (base.Error != vx::PatchError::None) {
    std::fprintf(stderr, "base: %s\n", vx::to_string(base.Error).c_str());
    return 1;
  }
  vx::OutputFile out;
  if (!out.Open(argv[3])) {
    std::fprintf(stderr, "cannot create %s\n", argv[3]);
    return 1;
  }
  vx::FileSink fileSink(out);
  HashingSink hashed(fileSink);
  vx::net::BodySink& sink = hashing ? static_cast<vx::net::BodySink&>(hashed) : fileSink;
  vx::PatchDecoder decoder(base.Bytes, expected, sink);
  constexpr std::size_t kPiece = 64 * 1024;
  for (std::size_t at = 0; at < patch->size(); at += kPiece) {
    const std::size_t n = patch->size() - at < kPiece ? patch->size() - at : kPiece;
    if (!decoder.Write(patch->data() + at, n)) break;
  }
  const vx::PatchError error = decoder.Finish();
  const bool closed = out.Close() && (!hashing || hashed.Finish());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (error != vx::PatchError::None || !closed) {
    std::fprintf(stderr, "decode: %s\n",
                 error != vx::PatchError::None ? vx::to_string(error).c_str() : "close failed");
    return 1;
  }
  std::printf("%.4f\n%.1f MB/s of output (%llu bytes)\n", seconds, expected / seconds / 1e6,
              static_cast<unsigned long long>(expected));
  return 0;
}
