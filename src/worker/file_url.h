#pragma once
// The request URL of one target: the server folder plus the name in the
// byte-wise lower case, every "\" sent as "/".
#include <string>

#include "app/lower_case.h"

namespace vx {

inline std::string FileUrl(const std::string& baseUrl, const std::string& fileName) {
  std::string path = LowerCase(fileName);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return baseUrl + path;
}

}  // namespace vx
