#include "sys/run_identity.h"

#include <windows.h>

#include <sddl.h>

#include <vector>

#include "sys/access_list.h"
#include "sys/scoped_handles_win.h"

namespace vx {

RunIdentity CurrentRunIdentity() {
  RunIdentity identity;
  HANDLE raw = nullptr;
  // A token that cannot be read counts as elevated: the check it leads to
  // only refuses folders others can change.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
    identity.Elevated = true;
    return identity;
  }
  ScopedKernelHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size ? size : 1);
  if (size && ::GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) {
    char* text = nullptr;
    if (::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
      identity.Account = text;
      ::LocalFree(text);
    }
  }
  TOKEN_ELEVATION elevation{};
  DWORD got = 0;
  const bool read = ::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &got);
  identity.Elevated = !read || elevation.TokenIsElevated != 0 || identity.Account == kSystemSid;
  return identity;
}

}  // namespace vx
