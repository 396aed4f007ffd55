// SPDX-License-Identifier: MIT
// Whole-file operations: DeleteFileA, CopyFileA, MoveFileExA, Get/SetFileAttributesA.
//
// DeleteFileA is kept lean, since an uninstall calls it once per installed file: the resolver
// finds the exact name with one look-up in a folder it remembers and lends its descriptor of
// that folder, and the font and in-use checks are answered from the machine's shared counters
// while no font is loaded and no other process holds a file (inuse_locks.h), so the deletion
// itself is the only other call.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/core/inuse.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/kernel32/attributes.h"
#include "platform/kernel32/errno_map.h"
#include "platform/kernel32/file_io.h"
#include "platform/kernel32/unique_fd.h"
#include "platform/kernel32/inuse_locks.h"
#include "platform/core/oplog.h"
#include "windows.h"

namespace platform {

namespace {

bool ReadOnly(const ResolvedPath& r) { return !r.isLink && !(r.mode & S_IWUSR); }

}  // namespace
}  // namespace platform

using platform::Fail;

static BOOL DeleteFileNow(LPCSTR name, platform::ResolvedPath& r) {
  if (DWORD e = platform::ResolvePathTrustingFolder(name, &r)) return Fail(e);
  if (!r.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (r.isRoot || r.isDirectory) return Fail(ERROR_ACCESS_DENIED);
  if (platform::ReadOnly(r)) return Fail(ERROR_ACCESS_DENIED);
  if (!r.isLink && platform::IsFontLoaded(r.host)) return Fail(ERROR_SHARING_VIOLATION);
  // From here to the unlink nothing resolves another path, so a lent descriptor stays good.
  platform::UniqueFd owned;
  int dir = platform::ParentFd(r, &owned);
  if (dir < 0) return Fail(ERROR_PATH_NOT_FOUND);
  bool pending = false;
  if (!r.isLink)
    if (DWORD e = platform::DeleteBlockedBy(dir, r.leaf, r.dev, r.ino, &pending)) return Fail(e);
  if (pending) return TRUE;  // the name goes with the last handle that shares the deletion
  if (platform::HostUnlinkAt(dir, r.leaf.c_str()) != 0) return platform::FailFromErrno();
  return TRUE;
}

namespace platform {
namespace {

// The error for a name whose file is delete-pending: ERROR_ACCESS_DENIED while a handle holds
// it, else (its last holder ended without closing) the deletion is finished and the name is
// missing.
DWORD PendingError(const ResolvedPath& r) {
  UniqueFd dir(OpenParentFolder(r));
  if (!dir) return ERROR_PATH_NOT_FOUND;
  UniqueFd fd(HostOpenAt(dir.get(), r.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) return ERROR_FILE_NOT_FOUND;
  return FinishPendingDeletion(fd.get(), dir.get(), r.leaf) ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
}

}  // namespace
}  // namespace platform

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR name) {
  platform::ResolvedPath r;
  if (DWORD e = platform::ResolvePath(name, &r)) {
    Fail(e);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (!r.exists) {
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = platform::ReadStoredAttributes(r.host, r.isDirectory);
  if (attributes & platform::kDeletePending) {
    Fail(platform::PendingError(r));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (r.isDirectory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (platform::ReadOnly(r)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

static BOOL SetFileAttributesNow(LPCSTR name, DWORD attributes) {
  platform::ResolvedPath r;
  if (DWORD e = platform::ResolvePath(name, &r)) return Fail(e);
  if (!r.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (r.isLink) return TRUE;  // a host link has no attributes of its own to change
  // Read-only is the owner-write bit; archive, hidden and system go to the attribute store.
  mode_t mode = r.mode & 07777;
  mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  DWORD stored = platform::ReadStoredAttributes(r.host, r.isDirectory);
  if (stored & platform::kDeletePending) return Fail(platform::PendingError(r));
  DWORD kept = attributes & platform::kStoredAttributes;
  if (wanted == mode && kept == stored) return TRUE;
  platform::UniqueFd dir(platform::OpenParentFolder(r));
  if (!dir) return Fail(ERROR_PATH_NOT_FOUND);
  // Through a descriptor of the entry itself, so that no link put in its place is followed.
  int how = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (r.isDirectory ? O_DIRECTORY : 0);
  platform::UniqueFd fd(platform::HostOpenAt(dir.get(), r.leaf.c_str(), how));
  if (!fd) return platform::FailFromErrno();
  struct stat st;
  if (platform::HostFStat(fd.get(), &st) != 0) return platform::FailFromErrno();
  if (st.st_ino != r.ino || st.st_dev != r.dev) return Fail(ERROR_FILE_NOT_FOUND);
  if (kept != stored) {
    // The host lets only a writer change the store: a read-only entry is writable meanwhile.
    bool lift = !(mode & S_IWUSR);
    if (lift && platform::HostFChmod(fd.get(), mode | S_IWUSR) != 0) return platform::FailFromErrno();
    DWORD e = platform::WriteStoredAttributes(fd.get(), kept, r.isDirectory);
    if (lift && wanted == mode) platform::HostFChmod(fd.get(), mode);
    if (e) return Fail(e);
  }
  if (wanted != (st.st_mode & 07777) && platform::HostFChmod(fd.get(), wanted) != 0) {
    // Nothing half done: the attributes stored go back as they were, then the mode.
    int e = errno;
    if (kept != stored) platform::WriteStoredAttributes(fd.get(), stored, r.isDirectory);
    if (!(mode & S_IWUSR)) platform::HostFChmod(fd.get(), mode);
    errno = e;
    return platform::FailFromErrno();
  }
  return TRUE;
}

namespace {

// Whether renaming/replacing the existing entry `r` is blocked by an open or a running program.
DWORD BlockedForRename(const platform::ResolvedPath& r, int dir) {
  if (!r.exists || r.isLink || r.isDirectory) return 0;
  if (DWORD e = platform::RenameBlockedBy(dir, r.leaf, r.dev, r.ino)) return e;
  if (platform::IsFontLoaded(r.host)) return ERROR_SHARING_VIOLATION;
  return 0;
}

// Appends the boot-time operation (from, to) to the pending operations of the NT session
// manager: a REG_MULTI_SZ of pairs, "\??\" + path, then the new name or "" for a deletion.
BOOL AddPendingOperation(const std::string& from, const std::string& to) {
  // The value is read, extended and written back: under a lock of the machine's, so that the
  // operations two processes add at once are both kept.
  const platform::MachineConfig* m = platform::CurrentMachine();
  // Without the lock the value is not touched: another process's operation could be lost.
  platform::UniqueFd lock(
      m ? platform::HostOpenAt(AT_FDCWD, (m->root + "/pending.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0644) : -1);
  if (m && !lock) return platform::FailFromErrno();
  if (lock)
    while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {}
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return Fail(static_cast<DWORD>(rc));
  const char* value = "PendingFileRenameOperations";
  std::vector<char> data;
  DWORD type = 0, size = 0;
  rc = RegQueryValueExA(key, value, nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
    // A list that cannot be read is never written over as if there were none.
    RegCloseKey(key);
    return Fail(static_cast<DWORD>(rc));
  }
  if (rc == ERROR_SUCCESS && type == REG_MULTI_SZ && size > 0) {
    data.resize(size);
    rc = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return Fail(static_cast<DWORD>(rc));
    }
    data.resize(size);
    // Entries come in pairs and a deletion's second one is empty, so only the list's own
    // closing terminator goes; a value cut short gets the terminator of its last string.
    if (data.size() >= 2 && data[data.size() - 1] == 0 && data[data.size() - 2] == 0) data.pop_back();
    else if (data.back() != 0) data.push_back(0);
    if (data.size() == 1) data.clear();  // an empty list
  }
  auto add = [&data](const std::string& s) {
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(0);
  };
  add("\\??\\" + from);
  add(to.empty() ? "" : "\\??\\" + to);
  data.push_back(0);
  rc = RegSetValueExA(key, value, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                      static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return Fail(static_cast<DWORD>(rc));
  return TRUE;
}

}  // namespace

static BOOL MoveFileExNow(LPCSTR from, LPCSTR to, DWORD flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    const platform::MachineConfig* m = platform::CurrentMachine();
    if (m && !m->nt) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    std::string source, target;
    if (DWORD e = platform::NormalizePath(from, &source)) return Fail(e);
    if (to && *to)
      if (DWORD e = platform::NormalizePath(to, &target)) return Fail(e);
    return AddPendingOperation(source, target);
  }
  if (to == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  platform::ResolvedPath src, dst;
  if (DWORD e = platform::ResolvePath(from, &src)) return Fail(e);
  if (!src.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (src.isRoot) return Fail(ERROR_ACCESS_DENIED);
  if (DWORD e = platform::ResolvePath(to, &dst)) return Fail(e);
  if (dst.isRoot) return Fail(ERROR_ACCESS_DENIED);
  bool sameEntry = dst.exists && dst.dev == src.dev && dst.ino == src.ino;
  if (dst.exists && !sameEntry) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (dst.isDirectory || platform::ReadOnly(dst)) return Fail(ERROR_ACCESS_DENIED);
  }
  if (src.drive != dst.drive) {
    // Another drive is another volume: only a copy followed by a deletion moves a file there.
    if (!(flags & MOVEFILE_COPY_ALLOWED)) return Fail(ERROR_NOT_SAME_DEVICE);
    if (src.isDirectory) return Fail(ERROR_ACCESS_DENIED);
    if (!CopyFileA(from, to, (flags & MOVEFILE_REPLACE_EXISTING) ? FALSE : TRUE)) {
      if (GetLastError() == ERROR_FILE_EXISTS) return Fail(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (!DeleteFileA(from)) {
      DWORD e = GetLastError();
      DeleteFileA(to);
      return Fail(e);
    }
    return TRUE;
  }
  platform::UniqueFd srcDir(platform::OpenParentFolder(src));
  platform::UniqueFd dstDir(platform::OpenParentFolder(dst));
  if (!srcDir || !dstDir) return Fail(ERROR_PATH_NOT_FOUND);
  if (DWORD e = BlockedForRename(src, srcDir.get())) return Fail(e);
  if (!sameEntry)
    if (DWORD e = BlockedForRename(dst, dstDir.get())) return Fail(e);
  unsigned renameFlags = (dst.exists && !sameEntry) ? 0 : RENAME_NOREPLACE;
  if (sameEntry) renameFlags = 0;  // a change of case only
  if (platform::HostRenameAt(srcDir.get(), src.leaf.c_str(), dstDir.get(), dst.leaf.c_str(), renameFlags) != 0) {
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    return platform::FailFromErrno();
  }
  return TRUE;
}

extern "C" BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  platform::ResolvedPath src;
  if (DWORD e = platform::ResolvePath(from, &src)) return Fail(e);
  if (!src.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (src.isDirectory || src.isRoot || src.isLink) return Fail(ERROR_ACCESS_DENIED);
  HANDLE in = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return FALSE;
  // The copy carries the source's attributes, and is archive as every new or changed file is.
  DWORD attributes = (platform::ReadStoredAttributes(src.host, false) & platform::kStoredAttributes) |
                     FILE_ATTRIBUTE_ARCHIVE | (platform::ReadOnly(src) ? FILE_ATTRIBUTE_READONLY : 0);
  HANDLE out =
      CreateFileA(to, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS, attributes, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    CloseHandle(in);
    return Fail(e);
  }
  char buffer[65536];
  BOOL ok = TRUE;
  DWORD error = 0;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) {
      ok = FALSE;
      error = GetLastError();
      break;
    }
    if (got == 0) break;
    if (!WriteFile(out, buffer, got, &put, nullptr)) {
      ok = FALSE;
      error = GetLastError();
      break;
    }
  }
  CloseHandle(in);
  CloseHandle(out);
  if (!ok) {
    DeleteFileA(to);  // no half copy is left behind
    return Fail(error);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// What a program of the machine deletes, changes and moves goes into the machine's log (oplog.h).
extern "C" BOOL WINAPI DeleteFileA(LPCSTR name) {
  // One resolution per thread, whose texts keep their room from call to call.
  thread_local platform::ResolvedPath r;
  BOOL ok = DeleteFileNow(name, r);
  platform::LogFileOperation("file", "delete", name, ok ? 0 : GetLastError(), nullptr, r.givenNormal);
  return ok;
}

extern "C" BOOL WINAPI SetFileAttributesA(LPCSTR name, DWORD attributes) {
  BOOL ok = SetFileAttributesNow(name, attributes);
  platform::LogFileOperation("file", (attributes & FILE_ATTRIBUTE_READONLY) ? "make read-only" : "clear read-only",
                             name, ok ? 0 : GetLastError());
  return ok;
}

extern "C" BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  BOOL ok = MoveFileExNow(from, to, flags);
  bool later = (flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
  bool gone = to == nullptr || *to == '\0';
  platform::LogFileOperation("file",
                             gone ? (later ? "delete at restart" : "delete") : (later ? "move at restart" : "move"),
                             from, ok ? 0 : GetLastError(), gone ? nullptr : to);
  return ok;
}
