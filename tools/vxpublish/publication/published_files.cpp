/*
 * Walks the server folder and, file by file, copies the bytes into the object store under their
 * hash while building the list line for them. CollectEntries drives this: IsOwnPath filters the
 * listing, and HashAndStore makes the single pass over each file that gives both digest and
 * object. The first error ends the run; objects stored before it stay, and a later run finds them
 * by name instead of storing them again.
 */
#include "publication/published_files.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/server_folder.h"
#include "publication/temporary_name.h"
#include "sys/text_rules.h"
#include "trust/server_layout.h"

namespace vx::publish {
namespace {

// IIS's settings file, in any folder of the site: IIS never serves it, so a
// desk could never fetch it, and its content is the server's, not a program's.
bool IsServerSettings(const std::string& path) {
  const std::string name = "web.config";
  // The character before the name has to be a slash, so "sub/web.config" matches and
  // "myweb.config" does not. The longer-than test keeps that index from going below zero.
  return path == name ||
         (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
          path[path.size() - name.size() - 1] == '/');
}

// The folders and files of a server folder that are never published:
// vxpublish's own (the objects, the kept publications, the list and the
// temporary copies of it, and the second file format 1 used) and the web
// server's settings file.
bool IsOwnPath(const std::string& manifestName, const std::string& relative) {
  // The manifest's names go through the same conversion as the path, so both sides compare in one
  // form. The two folder constants are compared as they stand and so must already be in that form,
  // while IsTemporaryOf gets the unconverted name.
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

// Reads `file` once through its own handle, hashing its bytes and writing
// them to a new temporary object; then names the object by the hash.
std::optional<Sha256Digest> HashAndStore(const FolderHandle& folder, const FolderHandle& objects,
                                         const ServerFile& file, std::size_t& added, std::string& error) {
  const std::string path = folder.Path() + "/" + file.Relative;
  auto source = folder.OpenFile(file.Relative, error);
  if (!source) return std::nullopt;
  // An Identity of 0 means the listing gave nothing to compare, so the check is left out. Device
  // is compared as well because a file's identity is unique only within its own device.
  if (file.Identity != 0 &&
      (source->Facts().Identity != file.Identity || source->Facts().Device != file.Device)) {
    error = path + " was replaced after it was listed; nothing was signed";
    return std::nullopt;
  }
  // The final name is the hash, which is known only after the last byte, so the bytes need another
  // name until then.
  const std::string temporary = TemporaryBeside("object");
  auto target = objects.CreateNew(temporary, error);
  if (!target) return std::nullopt;
  bool stored = false;
  // No destructor runs this: each return below that leaves the temporary unrenamed has to call it
  // first. Its own error goes to `ignored` so that the message already in `error` survives.
  const auto dropTemporary = [&] {
    std::string ignored;
    if (!stored) objects.Delete(temporary, ignored);
  };
  Sha256 hash;
  std::int64_t total = 0;
  std::unique_ptr<char[]> buffer(new char[256 * 1024]);
  for (;;) {
    const std::int64_t got = source->Read(buffer.get(), 256 * 1024);
    if (got < 0) {
      error = "cannot read " + path;
      dropTemporary();
      return std::nullopt;
    }
    if (got == 0) break;
    hash.Update(buffer.get(), static_cast<std::size_t>(got));
    if (!target->WriteAll(buffer.get(), static_cast<std::size_t>(got))) {
      error = "cannot write " + objects.Path() + "/" + temporary;
      dropTemporary();
      return std::nullopt;
    }
    total += got;
  }
  // A write error can surface as late as the close, so the result is checked here, before the
  // rename gives the object its final name.
  if (!target->Close()) {
    error = "cannot write " + objects.Path() + "/" + temporary;
    dropTemporary();
    return std::nullopt;
  }
  // A file listed with 1000 bytes that yields 1200 was still being written, and the run stops. A
  // change that keeps the size passes this test, but digest and object still agree, since both
  // come from the bytes just read.
  if (total != file.Size) {
    error = path + " changed while it was read (size " + std::to_string(file.Size) + ", then " +
            std::to_string(total) + "); publish again once uploads are finished";
    dropTemporary();
    return std::nullopt;
  }
  const auto digest = hash.Finish();
  if (!digest) {
    error = "cannot hash " + path;
    dropTemporary();
    return std::nullopt;
  }
  const std::string name = DigestHex(*digest);
  // The same content may be stored already, from an earlier publication or from another file in
  // this run. The new copy is then dropped and `added` stays as it was. The existing object is
  // compared by kind and size only; its bytes are not hashed again.
  if (const auto facts = objects.Look(name)) {
    dropTemporary();
    if (facts->Kind == EntryKind::File && facts->Size == file.Size) return digest;
    error = objects.Path() + "/" + name + " is not the object of " + path +
            " (another size, or not a file); remove it and sign again";
    return std::nullopt;
  }
  if (!objects.Rename(temporary, name, error)) {
    dropTemporary();
    return std::nullopt;
  }
  stored = true;
  ++added;
  return digest;
}

}  // namespace

bool CollectEntries(const FolderHandle& folder, const std::string& manifestName, std::vector<Listed>& listed,
                    std::optional<FolderHandle>& objects, std::size_t& added, std::ostream& err) {
  const auto skip = [&](const std::string& relative) { return IsOwnPath(manifestName, relative); };
  std::vector<ServerFile> files;
  std::string error;
  if (!ListServerFolder(folder, skip, files, error)) {
    err << "vxpublish: " << error << "\n";
    return false;
  }
  // The moment between the listing and the reads: a test swaps folders here.
  PauseForTest("sign-listed");
  // Opened only after the listing has succeeded, so a failed listing does not create the folder.
  objects = folder.Folder(kObjectsFolder, true, error);
  if (!objects) {
    err << "vxpublish: " << error << "\n";
    return false;
  }
  // The count is reset here, but `listed` is only appended to: lines the caller already had in it
  // stay.
  added = 0;
  std::map<std::string, std::string> seen;  // request path -> name
  for (const ServerFile& file : files) {
    ManifestEntry entry;
    entry.Path = ManifestRequestPath(file.Relative);
    // emplace leaves the first name in place when the request path is taken, so it->second is the
    // earlier file and the message can show both.
    if (const auto [it, fresh] = seen.emplace(entry.Path, file.Relative); !fresh) {
      err << "vxpublish: " << it->second << " and " << file.Relative << " are both requested as "
          << entry.Path << "; keep one of them\n";
      return false;
    }
    if (std::any_of(file.Relative.begin(), file.Relative.end(),
                    [](char c) { return c >= 'A' && c <= 'Z'; })) {
      err << "vxpublish: warning: " << file.Relative << " is requested as " << entry.Path
          << "; a case-sensitive server will not find it under that name\n";
    }
    // Tested before HashAndStore, so a file with an unusable time costs no read and leaves no
    // object.
    if (!ManifestTimeInRange(file.LastWrite)) {
      err << "vxpublish: " << file.Relative << " has a last-write time outside the years 1601 to 9999\n";
      return false;
    }
    const auto digest = HashAndStore(folder, *objects, file, added, error);
    if (!digest) {
      err << "vxpublish: " << error << "\n";
      return false;
    }
    entry.Size = file.Size;
    // Integer division drops the part of a second: ticks for 7.9 seconds become ticks for 7.
    entry.LastWrite = file.LastWrite / kTicksPerSecond * kTicksPerSecond;
    entry.Digest = *digest;
    // The name as spelled in the folder is kept beside the entry, because entry.Path holds the
    // request form and may differ from it.
    listed.push_back({std::move(entry), file.Relative});
  }
  return true;
}

}  // namespace vx::publish
