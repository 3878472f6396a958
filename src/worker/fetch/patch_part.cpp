#include "worker/fetch/patch_part.h"

#include <cstddef>
#include <cstdint>

#include "worker/fetch/file_sink.h"
#include "worker/fetch/listed_bytes.h"

namespace vx {
namespace {

// The transfer held to the listed size by the receiver itself too, whatever
// the client makes of the reply's framing: a byte over it is never stored.
class CappedSink final : public net::BodySink {
 public:
  CappedSink(net::BodySink& next, std::int64_t cap) : next_(next), cap_(cap) {}
  bool Write(const char* data, std::size_t size) override {
    if (static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(cap_ - taken_)) {
      over_ = true;
      return false;
    }
    taken_ += static_cast<std::int64_t>(size);
    return next_.Write(data, size);
  }
  bool Over() const { return over_; }

 private:
  net::BodySink& next_;
  std::int64_t cap_;
  std::int64_t taken_ = 0;
  bool over_ = false;
};

// The patch object's own line: its bytes must be the ones the list names.
ManifestEntry PatchObjectLine(const ManifestPatch& patch) {
  ManifestEntry line;
  line.Size = patch.PatchSize;
  line.Digest = patch.PatchDigest;
  return line;
}

}  // namespace

PatchPart::~PatchPart() {
  // Closed without a flush: the bytes were only ever needed by this run.
  file_ = OutputFile();
  DeleteFileIfPresent(path_);
}

PatchReceipt PatchPart::Receive(net::HttpClient& http, const std::string& url, const ManifestPatch& patch,
                                net::HttpResult& reply) {
  if (patch.PatchSize < 0 || !file_.Open(path_)) return PatchReceipt::NotStored;
  FileSink fileSink(file_);
  ListedBytes listed(fileSink);
  CappedSink capped(listed, patch.PatchSize);
  reply = http.Get(url, capped, patch.PatchSize);
  if (capped.Over()) return PatchReceipt::SizeMismatch;
  if (!reply.Ok())
    return reply.Error == net::HttpError::Sink ? PatchReceipt::NotStored : PatchReceipt::NotFetched;
  const ManifestEntry line = PatchObjectLine(patch);
  if (listed.Bytes() != line.Size) return PatchReceipt::SizeMismatch;
  if (!SinkMatchesLine(listed, line)) return PatchReceipt::HashMismatch;
  checkedSize_ = patch.PatchSize;
  return PatchReceipt::Checked;
}

bool PatchPart::ReadInto(net::BodySink& sink) const {
  if (checkedSize_ < 0) return false;
  bool refused = false;
  const bool read = OutputFile::ReadStart(path_, checkedSize_, [&](const char* data, std::size_t size) {
    refused = !sink.Write(data, size);
    return !refused;
  });
  return read || refused;
}

}  // namespace vx
