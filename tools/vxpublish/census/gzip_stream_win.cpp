/*
 * Serves builds without zlib: Feed refuses any input and tells the user to unpack it, so Finish
 * has no begun member to complain about.
 */
#include "census/gzip_stream.h"

namespace vx::publish::census {

struct GzipStream::State {};

GzipStream::GzipStream() : state_(std::make_unique<State>()) {}
GzipStream::~GzipStream() = default;

bool GzipStream::Feed(const char*, std::size_t, const Output&, std::string& problem) {
  problem = "this build of vxpublish reads no gzip: unpack the file first (e.g. with 7-Zip or tar -xzf)";
  return false;
}

bool GzipStream::Finish(std::string&) { return true; }

}  // namespace vx::publish::census
