// SPDX-License-Identifier: MIT
// Folders: CreateDirectoryA, RemoveDirectoryA, the current directory, the Windows, System and
// temporary folders.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "platform/kernel32/buffer_out.h"
#include "platform/kernel32/errno_map.h"
#include "platform/kernel32/file_io.h"
#include "platform/kernel32/inuse_locks.h"
#include "platform/kernel32/unique_fd.h"
#include "platform/core/oplog.h"
#include "windows.h"

using platform::Fail;

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security) {
  platform::ResolvedPath r;
  if (DWORD e = platform::ResolvePath(name, &r)) return Fail(e);
  if (r.isRoot) return Fail(ERROR_ACCESS_DENIED);
  if (r.exists) return Fail(ERROR_ALREADY_EXISTS);
  // Made through the resolver's descriptor of the folder, which it has just seen at its path.
  platform::UniqueFd owned;
  int dir = platform::ParentFd(r, &owned);
  if (dir < 0) return Fail(ERROR_PATH_NOT_FOUND);
  // The resolver learns of the new folder, so that the next name missing from this one costs no
  // reading of it.
  struct stat before;
  bool seen = platform::StateBeforeCreation(r, dir, &before);
  if (platform::HostMkdirAt(dir, r.leaf.c_str(), 0777) != 0) return platform::FailFromErrno();
  if (seen) platform::NoteCreated(dir, before, r.leaf, true);
  return TRUE;
}

static BOOL RemoveDirectoryNow(LPCSTR name) {
  // The process's own current directory, or a folder above it, is in use, as is any other
  // process's current directory. It is resolved first,
  // so that the folder's own resolution is the last and lends its parent's descriptor.
  platform::ResolvedPath cwd;
  bool haveCwd = platform::ResolvePath(platform::CurrentDirectory().c_str(), &cwd) == 0 && cwd.exists;
  platform::ResolvedPath r;
  if (DWORD e = platform::ResolvePath(name, &r)) return Fail(e);
  if (r.isRoot) return Fail(ERROR_ACCESS_DENIED);
  if (!r.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (!r.isDirectory) return Fail(ERROR_DIRECTORY);
  if (!(r.mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);  // a read-only folder stays
  if (haveCwd) {
    const std::string& c = cwd.host;
    if (c == r.host ||
        (c.size() > r.host.size() && c.compare(0, r.host.size(), r.host) == 0 && c[r.host.size()] == '/'))
      return Fail(ERROR_SHARING_VIOLATION);
  }
  platform::UniqueFd owned;
  int dir = platform::ParentFd(r, &owned);
  if (dir < 0) return Fail(ERROR_PATH_NOT_FOUND);
  // The current directory of any other process of the machine: that process holds a shared lock
  // on the folder (process.h); holding this one until the folder is gone keeps it from becoming one.
  // A folder the host will not let us read is no one's current directory either (entering it
  // needs the same right), and may still be removed; any other failure leaves it standing.
  platform::UniqueFd self(
      platform::HostOpenAt(dir, r.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK));
  if (!self && errno != EACCES) return platform::FailFromErrno();
  if (self && ::flock(self.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return Fail(ERROR_SHARING_VIOLATION);
  if (platform::HostRmdirAt(dir, r.leaf.c_str()) != 0) {
    int e = errno;
    // Files deleted while open whose last holder ended without closing them go now.
    if ((e == ENOTEMPTY || e == EEXIST) && self && platform::FinishPendingDeletions(self.get()) &&
        platform::HostRmdirAt(dir, r.leaf.c_str()) == 0)
      return TRUE;
    if (e == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    errno = e;
    return platform::FailFromErrno();
  }
  return TRUE;
}

extern "C" BOOL WINAPI SetCurrentDirectoryA(LPCSTR name) {
  platform::ResolvedPath r;
  if (DWORD e = platform::ResolvePath(name, &r)) return Fail(e);
  if (!r.exists) return Fail(ERROR_FILE_NOT_FOUND);
  if (!r.isDirectory) return Fail(ERROR_DIRECTORY);
  if (int e = platform::ChangeCurrentDirectory(r.windows)) return Fail(platform::Win32ErrorFromErrno(e));
  return TRUE;
}

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  return platform::CopyOut(platform::CurrentDirectory(), buffer, size);
}

namespace {

UINT MachineFolder(std::string platform::MachineConfig::*field, LPSTR buffer, UINT size) {
  const platform::MachineConfig* m = platform::CurrentMachine();
  if (!m) {
    Fail(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return platform::CopyOut(m->*field, buffer, size);
}

}  // namespace

extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return MachineFolder(&platform::MachineConfig::windows, buffer, size);
}

extern "C" UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  return MachineFolder(&platform::MachineConfig::system, buffer, size);
}

namespace {

// A string value of the user's environment key (HKEY_CURRENT_USER\Environment), which Windows
// turns into the variables of the user's processes at logon; "" when it is missing.
std::string UserEnvironmentValue(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Environment", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "";
  char data[MAX_PATH] = "";
  DWORD type = 0, size = sizeof data - 1;
  bool ok = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ);
  RegCloseKey(key);
  data[ok ? size : 0] = 0;
  return data;
}

}  // namespace

// The first of TMP, TEMP and USERPROFILE that is set, as Windows looks (only a drive's path: a
// program started from a host shell sees the host's variables, which name host folders); where
// the machine's processes have none of them, the user's TEMP and TMP values as the fresh machine
// wrote them; last the Windows folder. Always with a trailing backslash. Nothing checks that the
// folder exists.
extern "C" DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
  std::string path;
  char value[MAX_PATH];
  for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    if (n > 2 && n < sizeof value && value[1] == ':' && value[2] == '\\') {
      path = value;
      break;
    }
  }
  for (const char* name : {"TMP", "TEMP"})
    if (path.empty()) path = UserEnvironmentValue(name);
  if (path.empty()) {
    const platform::MachineConfig* m = platform::CurrentMachine();
    if (!m) {
      Fail(ERROR_PATH_NOT_FOUND);
      return 0;
    }
    path = m->windows;
  }
  if (path.back() != '\\') path += '\\';
  return platform::CopyOut(path, buffer, size);
}

// A folder a program of the machine removes, or fails to, goes into the machine's log (oplog.h).
extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR name) {
  BOOL ok = RemoveDirectoryNow(name);
  platform::LogFileOperation("folder", "remove", name, ok ? 0 : GetLastError());
  return ok;
}
