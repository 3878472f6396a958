#pragma once
// The run log's lines for the worker's passes: each decision of the check
// pass with the two times it compared, a file that could not be staged, and
// every step of an install with the system's error code when it failed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/checked_file.h"
#include "sys/file_time.h"
#include "worker/source/freshness.h"

namespace vx {

// The decision on one checked file whose server copy was asked about;
// `local` is the local copy's last-write time (none: no local file).
void LogCheckDecision(const CheckedFile& file, const std::optional<FileTime>& local);
// The same against a format-2 list's line, which decides both ways: the
// times, and the sizes when `sizeCounts` (a file installed byte for byte).
void LogListDecision(const CheckedFile& file, const std::optional<LocalCopy>& local, bool sizeCounts);

// Why a listed name was not asked about at all, and so gets the "no such
// file" row: the name rules refused it (`rule` is the rule it broke), the
// server stopped answering earlier in the check, or the signed list was
// refused or does not hold it.
enum class NotAskedBecause { NameRefused, ServerStoppedAnswering, ListRefused, NotInList };
void LogNotAsked(const std::string& name, NotAskedBecause why, const std::string& rule = {});

// The server's host name could not be resolved while checking `name`.
void LogServerUnreachable(const std::string& name);

// The partial file of a transfer could not be created. Call right after the
// failed open: the system's error code is read here.
void LogPartialNotOpened(const std::string& path);

// A fetched file that is not staged; `received` when the body arrived whole
// and only putting it on its staged name failed (error code read here).
void LogNotStaged(const std::string& name, bool received);

// The signed list was fetched and accepted (its sequence, expiry and size).
void LogManifestAccepted(const std::string& name, std::uint64_t sequence, FileTime expires,
                         std::size_t lines);

// An accepted list's root lines handed the root to `key` (base64 DER), which
// this desk now trusts in place of [SERVER] PUBLICKEY.
void LogRootFollowed(const std::string& key);

// The signed list was refused or could not be fetched; `why` says which
// check failed, in the terms an admin looks up (docs/manifest.md).
void LogManifestRefused(const std::string& name, const std::string& why);

// The server answered the conditional list request with 304: the kept copy
// is judged in its place.
void LogListUnchanged(const std::string& name);

// The kept copy failed a check (`why`, as for LogManifestRefused); the whole
// list is asked for once.
void LogKeptListRefused(const std::string& name, const std::string& why);

// A fetched body whose size or SHA-256 differs from its line in the signed
// list, or a fetched name the list does not hold.
void LogNotMatchingManifest(const std::string& name);

// One rename or delete of an install; reads the error code when it failed,
// so call it right after the step. Returns `done`.
bool LogInstallStep(const std::string& name, const char* step, bool done);

// The running executable's new copy stays staged for the close-time script.
void LogSelfUpdateStaged(const std::string& name);

}  // namespace vx
