#pragma once
// The name a file of the server folder is written under before its rename
// into place: beside it, so the rename stays on one volume, and ending in
// 64 random bits, so no uploader of the folder can plant a link there in
// advance. The file itself is made with FolderHandle::CreateNew
// (platform/folder_handle.h), which never opens an existing name.
#include <string>

namespace vx::publish {

// `target` + ".tmp." + 16 hexadecimal digits.
std::string TemporaryBeside(const std::string& target);

// Whether a name in the folder is such a temporary name of `target`'s (one
// left behind by a run that was stopped): never published.
bool IsTemporaryOf(const std::string& name, const std::string& target);

}  // namespace vx::publish
