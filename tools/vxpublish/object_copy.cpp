/*
 * Copies a file, then hashes the copy rather than the source, so a source altered before or during
 * copying is caught; a copy that fails the check is deleted.
 */
#include "server_folder.h"
#include "sys/files.h"

namespace vx::publish {

bool CopyVerified(const std::string& from, const std::string& to, std::int64_t size,
                  const Sha256Digest& digest, std::string& error) {
  if (!CopyFileTo(from, to)) {
    error = "cannot copy " + from + " to " + to;
    return false;
  }
  ServerFile copy;
  copy.FullPath = to;
  copy.Size = size;
  const auto copied = HashServerFile(copy, error);
  if (copied && *copied == digest) return true;
  if (copied) error = from + " changed while it was published; publish again once uploads are finished";
  DeleteFileAt(to);
  return false;
}

}  // namespace vx::publish
