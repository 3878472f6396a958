#include "worker/source/update_source.h"

#include "net/url.h"
#include "trust/server_layout.h"

namespace vx {

std::string FetchPlan::UrlAt(const std::string& base) const {
  // Every version of a listed file has an object of its own.
  if (ByObject) return ObjectUrl(base, Line->Digest);
  return net::MakeFileUrl(base, Name);
}

}  // namespace vx
