/*
 * Translates Windows security data into the plain AccessList that the judgement in access_list.h
 * takes. ReadAccessList opens the object once and does its reparse-point check and its rights
 * query on that one handle, so both concern the same object even if the name is moved meanwhile.
 * AccessListOf then turns the descriptor into entries by way of EntryOf, keeping the list's order.
 * An entry that the system cannot hand over is recorded as a grant of unknown kind, not dropped.
 */
#include "sys/access_list_win.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "sys/last_error.h"
#include "sys/scoped_handles_win.h"

namespace vx {
namespace {

std::string SidText(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return {};
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return {};
  // Copied first, as the system allocated the text and it is freed next.
  std::string result(text);
  ::LocalFree(text);
  return result;
}

AccessEntry EntryOf(const ACE_HEADER* header) {
  AccessEntry entry;
  entry.InheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
  switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
      // Both share the plain layout: mask, then the SID.
      const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
      entry.Type = AccessEntry::Kind::Allow;
      entry.Mask = ace->Mask;
      // The SID lies inline at the end of the entry; SidStart is only its first four bytes, so its
      // address is the SID's.
      entry.Principal = SidText(const_cast<DWORD*>(&ace->SidStart));
      return entry;
    }
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
      entry.Type = AccessEntry::Kind::Deny;
      // Mask and principal stay empty, since the judgement skips a Deny entry by its type alone.
      return entry;
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
      // Grants of a shape a file's list does not use: refused unread.
      entry.Type = AccessEntry::Kind::Other;
      entry.Principal = "an allow entry of type " + std::to_string(header->AceType);
      return entry;
    default:
      // Audit, alarm, label and the rest grant nothing.
      entry.Type = AccessEntry::Kind::Deny;
      return entry;
  }
}

}  // namespace

AccessList AccessListOf(const void* securityDescriptor) {
  AccessList list;
  auto* descriptor = const_cast<void*>(securityDescriptor);
  PSID owner = nullptr;
  BOOL ownerDefaulted = FALSE;
  if (::GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted)) list.Owner = SidText(owner);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  // An absent or null DACL grants everyone everything, while a DACL with no entries grants nothing
  // and goes on to the loop.
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || acl == nullptr) {
    list.NoList = true;
    return list;
  }
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(acl, i, &ace)) {
      AccessEntry unreadable;
      // UntrustedChanger returns an Other entry's principal whatever its mask, and this text
      // equals no trusted SID.
      unreadable.Type = AccessEntry::Kind::Other;
      unreadable.Principal = "an unreadable entry";
      list.Entries.push_back(unreadable);
      continue;
    }
    list.Entries.push_back(EntryOf(static_cast<const ACE_HEADER*>(ace)));
  }
  return list;
}

bool ReadAccessList(const std::string& path, AccessList& list, bool& missing, std::string& why) {
  missing = false;
  // READ_CONTROL is enough for the owner and the DACL. Without FILE_FLAG_BACKUP_SEMANTICS a folder
  // could not be opened.
  ScopedFileHandle object(::CreateFileA(
      path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!object) {
    const DWORD error = ::GetLastError();
    missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    why = "cannot be opened: " + DescribeErrorCode(error);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(object.Get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    why = "is a link or a reparse point";
    return false;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error =
      ::GetSecurityInfo(object.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    why = "its rights cannot be read: " + DescribeErrorCode(error);
    return false;
  }
  // The list holds its own strings, so the descriptor can be freed afterwards.
  list = AccessListOf(descriptor);
  ::LocalFree(descriptor);
  return true;
}

std::string DescribePrincipal(const std::string& sid) {
  PSID binary = nullptr;
  if (!::ConvertStringSidToSidA(sid.c_str(), &binary)) return sid;
  char name[256];
  char domain[256];
  // Buffer sizes going in; on success, lengths without the terminator coming out, so an empty
  // domain gives 0.
  DWORD nameSize = sizeof name;
  DWORD domainSize = sizeof domain;
  SID_NAME_USE use{};
  std::string result = sid;
  if (::LookupAccountSidA(nullptr, binary, name, &nameSize, domain, &domainSize, &use)) {
    result = (domainSize > 0 ? std::string(domain) + "\\" : std::string()) + name + " (" + sid + ")";
  }
  ::LocalFree(binary);
  return result;
}

}  // namespace vx
