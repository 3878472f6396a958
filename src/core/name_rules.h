#pragma once
// Which names from the settings file or the command line the run may use. A
// name is a path relative to the application folder; the settings file is
// itself delivered by the server, so its names are outside input. A name
// that could reach outside the folder, open a device, or clash with the
// updater's own working files is refused: it is never requested, fetched,
// installed or started.
#include <string>
#include <string_view>

#include "sys/held_name.h"

namespace vx {

// The short aliases held in the two folders where the updater keeps its
// files (the staging folder and the application folder), read once for a
// check of many names.
struct OwnFolderAliases {
  FolderAliases Staging;
  FolderAliases App;
};
OwnFolderAliases ReadOwnFolderAliases(const std::string& appDir);

// Where the updater keeps its own files: the application folder (ending in
// "\"; empty to judge a name by its text alone, without looking at the
// disk) and the executable's file name, whose stem names the run log.
struct OwnFiles {
  std::string AppDir;
  std::string OwnName;
  // When given, the aliases the two folders held when it was read, in place
  // of a look at the disk for each name (same answers, one read).
  const OwnFolderAliases* Aliases = nullptr;
};

// True when every "\"-separated part of `name` is a plain file or folder
// name: not empty (so no leading, trailing or doubled "\"), not ending in "."
// or a blank (which rules out "." and ".." and the names Windows would
// silently trim), free of control characters and of < > : " / | ? *, and
// not a device name (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, COM and LPT
// with the superscripts one to three, CONIN$, CONOUT$, in any letter case
// and also with an extension, as in "aux.txt").
// The last part, which is the name a file is staged, installed, backed up
// and started under, must not reach a file the updater keeps for itself
// (the table in name_rules.cpp: the record of accepted lists, the kept
// list and its validators, their companions, partial files, the install journal, the run log and its older
// copy, the self-replacement script): not by its name, not by a short
// (8.3) alias the file system could give one, and not by any other name
// under which the file system holds one of them now.
bool IsConfinedName(std::string_view name, const OwnFiles& own);

// Why `name` is refused, in plain words for the run log ("" when it is
// confined).
std::string WhyNameIsRefused(std::string_view name, const OwnFiles& own);

}  // namespace vx
