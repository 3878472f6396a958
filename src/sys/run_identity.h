#pragma once
// Who this process runs as: its account and whether it holds the
// administrators' full rights (SYSTEM, or an elevated token), which is when
// the files it runs from must be out of other users' reach.
#include <string>

namespace vx {

struct RunIdentity {
  bool Elevated = false;
  std::string Account;  // the account's SID in its "S-1-..." form; "" unknown
};

// On the host build: never elevated, no account.
RunIdentity CurrentRunIdentity();

}  // namespace vx
