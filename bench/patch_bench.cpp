// Applies one binary patch as the updater does: the local copy mapped as
// the base, the patch received in 64 KiB pieces (a socket's worth), the
// result written to a file.
//   patch_bench BASE PATCH OUT EXPECTED_SIZE [hash|checked]
// With "hash" the result is also hashed on its way to the file (SHA-256,
// the system's provider), as the updater checks every rebuilt file. With
// "checked" the patch goes the desk's whole way: hashed into a part file
// beside OUT (OUT.vxpart) as it arrives, checked, then read back in pieces
// through the decoder, the result hashed as with "hash". The patch as
// served arrived through the decoder directly before the desk checked it
// first; "hash" against "checked" is what the check costs.
// Prints the in-process seconds (first line, from mapping the base to the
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

template <class Take>
void InPieces(const std::string& bytes, Take take) {
  constexpr std::size_t kPiece = 64 * 1024;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t n = bytes.size() - at < kPiece ? bytes.size() - at : kPiece;
    if (!take(bytes.data() + at, n)) return;
  }
}

// The patch as the desk receives it: hashed into its part file as it
// arrives, the handle held open (unflushed) while it is read back.
bool ReceiveChecked(const std::string& patch, const std::string& part, vx::OutputFile& file) {
  if (!file.Open(part)) return false;
  vx::FileSink fileSink(file);
  HashingSink hashed(fileSink);
  bool written = true;
  InPieces(patch, [&](const char* data, std::size_t size) { return written = hashed.Write(data, size); });
  return written && hashed.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  const bool checked = argc == 6 && std::string(argv[5]) == "checked";
  const bool hashing = checked || (argc == 6 && std::string(argv[5]) == "hash");
  if (argc != 5 && !hashing) {
    std::fprintf(stderr, "usage: patch_bench BASE PATCH OUT EXPECTED_SIZE [hash|checked]\n");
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
  const std::string part = std::string(argv[3]) + ".vxpart";
  vx::OutputFile partFile;
  if (checked && !ReceiveChecked(*patch, part, partFile)) {
    std::fprintf(stderr, "cannot store %s\n", part.c_str());
    return 1;
  }
  if (checked) {
    vx::OutputFile::ReadStart(
        part, static_cast<std::int64_t>(patch->size()),
        [&decoder](const char* data, std::size_t size) { return decoder.Write(data, size); });
  } else {
    InPieces(*patch, [&decoder](const char* data, std::size_t size) { return decoder.Write(data, size); });
  }
  const vx::PatchError error = decoder.Finish();
  if (checked) {
    partFile = vx::OutputFile();
    vx::DeleteFileAt(part);
  }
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
