/*
 * Reads a log file in blocks and passes its lines to a callback, unpacking gzip on the way.
 * ReadLogLines sends each block either straight to a LineSplitter or through a GzipStream whose
 * output goes to the same splitter, which joins lines cut at a block's end. A line handed out is a
 * view that holds only during the callback, so a caller that keeps it must copy it.
 */
#include "census/log_input.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "census/gzip_stream.h"

namespace vx::publish::census {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// The pieces "ab" and "c\nd\n" give "abc" out of part_ and then "d" straight from the piece,
// uncopied.
void LineSplitter::Feed(const char* data, std::size_t size) {
  while (size > 0) {
    const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
    const std::size_t length = end ? static_cast<std::size_t>(end - data) : size;
    if (part_.empty() && end && !overlong_) {
      each_(std::string_view(data, length));
    } else {
      const std::size_t room = kMaxLineBytes - part_.size();
      if (length > room) overlong_ = true;
      part_.append(data, std::min(length, room));
      if (end) {
        each_(part_);
        part_.clear();
        overlong_ = false;
      }
    }
    if (!end) return;
    data += length + 1;
    size -= length + 1;
  }
}

// Hands out a last line that has no line end; a file that ends in one leaves part_ empty and gets
// no extra line.
void LineSplitter::Finish() {
  if (!part_.empty()) each_(part_);
  part_.clear();
  overlong_ = false;
}

bool ReadLogLines(const std::string& path, const std::function<void(std::string_view line)>& each,
                  std::string& problem) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    problem = "cannot open it";
    return false;
  }
  std::vector<char> buffer(1024 * 1024);
  LineSplitter lines(each);
  std::unique_ptr<GzipStream> gzip;
  const GzipStream::Output toLines = [&](const char* data, std::size_t size) { lines.Feed(data, size); };
  bool first = true;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (got == 0) break;
    // Only the first block is looked at, since a later one may start with these two bytes by
    // chance.
    if (first && got >= 2 && static_cast<unsigned char>(buffer[0]) == 0x1f &&
        static_cast<unsigned char>(buffer[1]) == 0x8b)
      gzip = std::make_unique<GzipStream>();
    first = false;
    if (!gzip) {
      lines.Feed(buffer.data(), got);
    } else if (!gzip->Feed(buffer.data(), got, toLines, problem)) {
      lines.Finish();
      return false;
    }
  }
  if (std::ferror(file.get())) {
    problem = "a read failed";
    lines.Finish();
    return false;
  }
  // Goes before the gzip check, so that a gzip file cut short still gives its last part line.
  lines.Finish();
  return !gzip || gzip->Finish(problem);
}

}  // namespace vx::publish::census
