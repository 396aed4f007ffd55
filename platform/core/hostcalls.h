// SPDX-License-Identifier: MIT
// The stand-in's calls into the host, through one table. Every wrapper counts its calls, and a
// test can make the Nth call of a kind fail (errno set as the host would), so that each failure
// path of the stand-in and of the program above it can be reached, out of memory included.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace platform {

enum HostCall {
  HC_ALLOC,     // heap allocation (HeapAlloc, and the stand-in's own large allocations)
  HC_OPEN,      // opening a host file or folder
  HC_READ,      // reading a host file
  HC_WRITE,     // writing a host file
  HC_UNLINK,    // deleting a host file
  HC_RMDIR,     // removing a host folder
  HC_MKDIR,     // creating a host folder
  HC_SPAWN,     // starting a host process (CreateProcessA)
  HC_BRUSH,     // creating a GDI brush
  HC_FONT,      // creating a GDI font
  HC_DIALOG,    // creating a dialog window
  HC_WINDOW,    // creating a window
  HC_REGISTRY,  // a registry database statement
  HC_XATTR,     // reading or writing a host file's extended attribute (a file's attributes)
  HC_SANDBOX,   // confining a program to the machine (failing: the kernel cannot, ENOSYS)
  HC_RENAME,    // renaming a host file or folder
  HC_CHMOD,     // changing a host entry's mode (the read-only attribute, a program's execute bits)
  HC_TRUNCATE,  // setting a host file's length
  HC_STAT,      // asking about a host entry by name, no link followed
  HC_READDIR,   // reading the next entry of a host folder
  HC_FSTAT,     // asking about an open host file or folder
  HC_JOURNAL,   // writing the registry's journal (the frames of a commit, advapi32/regstore_journal.cpp)
  HC_ENGINE,    // loading the registry's database engine (failing: the library is not there, ENOENT)
  HC_COUNT
};

// Counts of calls made since the last reset, by kind.
unsigned HostCallCount(HostCall kind);
// The Nth call of that kind from now (1 = the next one) fails; 0 turns failure off.
// With `repeat`, that call and every later one fail. `error` is the errno they fail with (0: the
// kind's usual one, such as EIO for a write; ENOSPC makes a write fail as on a full disk).
void FailNthCall(HostCall kind, unsigned n, bool repeat = false, int error = 0);
// Counts back to zero, no failures planned.
void ResetHostCalls();
// Counts one call of the kind and tells whether it must fail. Wrappers that are not plain host
// functions (a brush, a dialog) use it directly.
bool HostCallFails(HostCall kind);

// The wrappers. Each fails the way its host function fails (return value and errno).
void* HostAlloc(size_t size);
void HostFree(void* block);
int HostOpenAt(int dirfd, const char* name, int flags, mode_t mode = 0);
// openat2: `resolve` holds RESOLVE_* flags (RESOLVE_BENEATH, RESOLVE_NO_SYMLINKS, ...) that tell
// the kernel how `name` may be walked from `dirfd`. Counted as an open.
int HostOpenAt2(int dirfd, const char* name, int flags, unsigned long long resolve, mode_t mode = 0);
// renameat2 (`flags`: 0, RENAME_NOREPLACE, RENAME_EXCHANGE).
int HostRenameAt(int fromDirfd, const char* from, int toDirfd, const char* to, unsigned flags = 0);
ssize_t HostRead(int fd, void* buffer, size_t size);
ssize_t HostPread(int fd, void* buffer, size_t size, off_t offset);
ssize_t HostWrite(int fd, const void* buffer, size_t size);
int HostUnlinkAt(int dirfd, const char* name);
int HostRmdirAt(int dirfd, const char* name);
int HostMkdirAt(int dirfd, const char* name, mode_t mode);
// mkdtemp: a new folder named after `templ` (its last six characters XXXXXX), counted as a mkdir.
char* HostMkdtemp(char* templ);
int HostFChmod(int fd, mode_t mode);
int HostFTruncate(int fd, off_t length);
// lstat, and fstatat (`flags`: AT_SYMLINK_NOFOLLOW ...).
int HostLstat(const char* path, struct stat* st);
int HostFStatAt(int dirfd, const char* name, struct stat* st, int flags);
// fstat: of an open file or folder.
int HostFStat(int fd, struct stat* st);
// The next entry of an open folder; nullptr at its end (errno untouched) or on a failure (errno
// set), as readdir.
struct dirent* HostReadDir(DIR* folder);
// Extended attributes: of the entry at a host path (no link followed), or of an open file.
ssize_t HostGetXattr(const char* path, const char* name, void* value, size_t size);
ssize_t HostFGetXattr(int fd, const char* name, void* value, size_t size);
int HostFSetXattr(int fd, const char* name, const void* value, size_t size);
int HostFRemoveXattr(int fd, const char* name);

}  // namespace platform
