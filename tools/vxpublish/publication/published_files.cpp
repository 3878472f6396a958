#include "publication/published_files.h"

#include <algorithm>
#include <map>

#include "platform/folder_path.h"
#include "platform/server_folder.h"
#include "publication/temporary_name.h"
#include "sys/files.h"
#include "sys/text_rules.h"
#include "trust/server_layout.h"

namespace vx::publish {
namespace {

// IIS's settings file, in any folder of the site: IIS never serves it, so a
// desk could never fetch it, and its content is the server's, not a program's.
bool IsServerSettings(const std::string& path) {
  const std::string name = "web.config";
  return path == name ||
         (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
          path[path.size() - name.size() - 1] == '/');
}

// The folders and files of a server folder that are never published:
// vxpublish's own (the objects, the kept publications, the list and the
// temporary copies of it, and the second file format 1 used) and the web
// server's settings file.
bool IsOwnPath(const std::string& manifestName, const std::string& relative) {
  const std::string path = ManifestRequestPath(relative);
  if (IsServerSettings(path)) return true;
  const std::string own[] = {kObjectsFolder,
                             kPublicationsFolder,
                             ManifestRequestPath(manifestName),
                             ManifestRequestPath(manifestName + ".tmp"),
                             ManifestRequestPath(manifestName + kSignatureFileSuffix),
                             ManifestRequestPath(manifestName + kSignatureFileSuffix + ".tmp")};
  return std::find(std::begin(own), std::end(own), path) != std::end(own) ||
         IsTemporaryOf(relative, manifestName) ||
         IsTemporaryOf(relative, manifestName + kSignatureFileSuffix);
}

}  // namespace

bool CopyVerified(const std::string& from, const std::string& to, std::int64_t size,
                  const Sha256Digest& digest, std::string& error) {
  if (!CopyIntoNewFile(from, to, error)) {
    DeleteFileIfPresent(to);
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

bool CollectEntries(const std::string& folder, const std::string& manifestName, std::vector<Listed>& listed,
                    std::ostream& err) {
  const auto skip = [&](const std::string& relative) { return IsOwnPath(manifestName, relative); };
  std::vector<ServerFile> files;
  std::string error;
  if (!ListServerFolder(folder, skip, files, error)) {
    err << "vxpublish: " << error << "\n";
    return false;
  }
  std::map<std::string, std::string> seen;  // request path -> name
  for (const ServerFile& file : files) {
    ManifestEntry entry;
    entry.Path = ManifestRequestPath(file.Relative);
    if (const auto [it, added] = seen.emplace(entry.Path, file.Relative); !added) {
      err << "vxpublish: " << it->second << " and " << file.Relative << " are both requested as "
          << entry.Path << "; keep one of them\n";
      return false;
    }
    if (std::any_of(file.Relative.begin(), file.Relative.end(),
                    [](char c) { return c >= 'A' && c <= 'Z'; })) {
      err << "vxpublish: warning: " << file.Relative << " is requested as " << entry.Path
          << "; a case-sensitive server will not find it under that name\n";
    }
    if (!ManifestTimeInRange(file.LastWrite)) {
      err << "vxpublish: " << file.Relative << " has a last-write time outside the years 1601 to 9999\n";
      return false;
    }
    const auto digest = HashServerFile(file, error);
    if (!digest) {
      err << "vxpublish: " << error << "\n";
      return false;
    }
    entry.Size = file.Size;
    entry.LastWrite = file.LastWrite / kTicksPerSecond * kTicksPerSecond;
    entry.Digest = *digest;
    listed.push_back({std::move(entry), file.FullPath});
  }
  return true;
}

bool StoreObjects(const std::string& folder, const std::vector<Listed>& listed, std::size_t& added,
                  std::ostream& err) {
  const std::string objects = Join(folder, kObjectsFolder);
  if (!CreateFolders(objects)) {
    err << "vxpublish: cannot create " << objects << "\n";
    return false;
  }
  added = 0;
  for (const Listed& file : listed) {
    const std::string object = Join(objects, DigestHex(file.Entry.Digest));
    if (const auto facts = LookUpPath(object)) {
      if (!facts->Folder && facts->Size == file.Entry.Size) continue;
      err << "vxpublish: " << object << " is not the object of " << file.FullPath
          << " (another size, or a folder); remove it and sign again\n";
      return false;
    }
    const std::string temporary = TemporaryBeside(object);
    std::string error;
    if (!CopyVerified(file.FullPath, temporary, file.Entry.Size, file.Entry.Digest, error)) {
      err << "vxpublish: " << error << "\n";
      return false;
    }
    if (!RenameFile(temporary, object)) {
      DeleteFileAt(temporary);
      if (!FileExists(object)) {
        err << "vxpublish: cannot put " << object << " in place\n";
        return false;
      }
    } else {
      ++added;
    }
  }
  return true;
}

}  // namespace vx::publish
