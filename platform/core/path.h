// SPDX-License-Identifier: MIT
// Windows paths onto the host: the drive folders of the machine, components matched without
// regard to the case of A-Z (exact match first), short 8.3 aliases, "." and ".." clamped at the
// drive root, both separators, relative paths against the process's current directory. Host
// symbolic links are never followed and nothing outside the machine is ever reached.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "windows.h"

namespace platform {

struct ResolvedPath {
  std::string windows;     // absolute Windows path, components with the case found on disk
  std::string host;        // host path of the whole path
  std::string hostParent;  // host path of the folder that holds the last component
  std::string leaf;        // the last component as found on disk (as given when missing)
  char drive = 0;          // upper-case drive letter
  bool isRoot = false;     // the path names a drive's root folder
  bool exists = false;     // the last component exists (a link counts as a file of its own)
  bool isDirectory = false;
  bool isLink = false;
  bool givenNormal = false;  // the path was given as NormalizePath makes it (IsNormalPath)
  unsigned mode = 0;         // host mode bits of the last component (lstat), when it exists
  uint64_t size = 0;         // and its host size
  dev_t dev = 0;             // host identity of the last component, when it exists
  ino_t ino = 0;
  dev_t parentDev = 0;            // identity of the folder that holds the last component, so that a
  ino_t parentIno = 0;            // caller opening it later can tell it is still the same folder
  int parentFd = -1;              // the resolver's O_PATH descriptor of that folder, or -1; use it
  unsigned long parentLease = 0;  // only through LentParentFd
  // The last component was looked for in that folder's listing, the folder's change time being
  // then `parentChanged` (see StateBeforeCreation).
  bool parentSeen = false;
  struct timespec parentChanged {};
};

// Resolves `path`. Returns 0, or the Win32 error for a path that cannot name anything:
// ERROR_PATH_NOT_FOUND (null or empty), ERROR_INVALID_NAME (forbidden character, a colon
// outside the drive),
// ERROR_FILENAME_EXCED_RANGE (longer than 259 characters, given or resolved),
// ERROR_BAD_NETPATH (a UNC path), ERROR_PATH_NOT_FOUND (a folder on the way is missing, is a
// file or is a host link, or the drive does not exist). A missing last component is not an
// error: `exists` tells.
DWORD ResolvePath(const char* path, ResolvedPath* out);

// The same, for a caller about to act on the last component through the folder's descriptor
// (DeleteFileA, once per installed file): a folder remembered from the last two resolutions is
// trusted without a look at its path while this process has removed or renamed no folder and
// for at most 10 ms since it was last seen there, as a handle to an open folder would be. A name
// the folder seems not to hold is looked for again after that look (a deleted folder holds
// none), so a stale descriptor never makes a file missing; a folder another process moved away
// within those 10 ms is the one acted in.
DWORD ResolvePathTrustingFolder(const char* path, ResolvedPath* out);

// The absolute Windows path that `path` names, from the text alone (no look-up on disk): the
// drive, "." and ".." applied, separators made backslashes, a trailing separator kept. Returns 0
// or the same errors as ResolvePath for a malformed path; with `checkNames` false, characters
// a file name cannot hold are let through (a path text that names no file yet, as with
// wildcards).
DWORD NormalizePath(const char* path, std::string* windows, bool checkNames = true);

// Whether `path` is already what NormalizePath makes of it ("X:\A\B", upper-case drive, single
// backslashes, no "." or ".." and no component ending in a dot or blank), so that it can be used
// as it stands.
bool IsNormalPath(const char* path, bool checkNames = true);
// Tells the resolver that this process removed or renamed an entry of the machine, so that no
// folder it remembers is trusted without a look. Every removal of a folder and every rename
// through the stand-in calls it.
void NoteNamespaceChange();

// Tells the resolver that this thread just created `name` in the folder `dirFd` holds (a new
// entry, made with O_EXCL or mkdir; `folder` for a folder), `before` being that folder's state
// as a stat took it right before the creation: a listing of the folder kept since then, and
// unchanged until then, learns the name instead of the folder being read again at the next name
// missing from it, and a new folder is known to be empty.
void NoteCreated(int dirFd, const struct stat& before, const std::string& name, bool folder);

// The state of the folder that holds `r`'s last component, for NoteCreated, right before an entry
// is created in it through `dirFd`: where `dirFd` is the descriptor the resolution lent and the
// resolution looked at the folder after the name was not found in it, that look (the caller
// having done nothing in the folder since); else a look now. False when the folder cannot be
// looked at.
bool StateBeforeCreation(const ResolvedPath& r, int dirFd, struct stat* before);

// The resolver's descriptor of the folder that holds `r`'s last component, while the resolver
// still holds it (no later resolution on this thread replaced it); -1 otherwise. Not to be closed.
int LentParentFd(const ResolvedPath& r);

// Opens the folder that holds the last component of `r` (O_PATH) and checks that it is the
// folder the resolver saw. The kernel walks its path from a descriptor of the machine folder,
// following no link anywhere on the way and never leaving that folder, so a folder of the
// machine swapped for a link meanwhile makes the open fail (ELOOP) rather than lead outside;
// what is then done through the descriptor, by the entry's name, stays inside the machine.
// Returns the descriptor, or -1 with errno set.
int OpenParentFolder(const ResolvedPath& r);

// The Windows path of a host path inside the machine (with the case on disk), or "".
std::string HostToWindows(const std::string& hostPath);

// Resolves a Windows path of the machine to a host path, or "" (for the tools).
std::string WindowsToHost(const std::string& windowsPath);

// Separators of a path text in the machine's code page: the position of the first separator
// (\\ or /) at or after `from`, of the last one, or npos; and whether the text ends with one.
// The second byte of a double-byte character is never a separator.
size_t NextSeparator(const std::string& path, size_t from = 0);
size_t LastSeparator(const std::string& path);
bool EndsWithSeparator(const std::string& path);

// Case-insensitive comparison that folds only A-Z.
bool EqualNoCase(const std::string& a, const std::string& b);
int CompareNoCase(const std::string& a, const std::string& b);

// The 8.3 alias of `name` within the host folder `hostDir` ("" when the name needs none or the
// machine keeps no short names).
std::string ShortNameOf(const std::string& hostDir, const std::string& name);

}  // namespace platform
