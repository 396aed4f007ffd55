// SPDX-License-Identifier: MIT
// The host-call table: counting wrappers around the host functions, with planned failures.
#include "platform/core/hostcalls.h"

#include "platform/core/path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// Counts the process's calls into the host by kind and makes chosen ones fail on request. Each
// wrapper that can fail first asks HostCallFails, which numbers the call in its kind's Plan and
// compares that number with the planned one. On a hit the wrapper returns its host function's
// failure value with errno set and the host is not called; otherwise the arguments go on to the
// host. The plans are shared by all threads: each field is atomic by itself, but a plan's fields
// are not set as one step.
struct Plan {
  std::atomic<unsigned> count{0};
  std::atomic<unsigned> failAt{0};  // absolute call number that fails; 0 = none
  std::atomic<bool> repeat{false};
  std::atomic<int> error{0};  // 0: the kind's usual errno
};

// Indexed by HostCall, so HC_COUNT must stay the last enumerator.
Plan g_plans[HC_COUNT];

int ErrnoFor(HostCall kind) {
  switch (kind) {
    case HC_ALLOC: return ENOMEM;
    case HC_OPEN: return EACCES;
    case HC_SPAWN: return EAGAIN;
    case HC_XATTR: return ENOTSUP;  // a host file system without extended attributes
    case HC_SANDBOX: return ENOSYS;
    case HC_CHMOD: return EPERM;
    case HC_STAT: return EACCES;
    case HC_FSTAT: return EIO;
    case HC_ENGINE: return ENOENT;
    default: return EIO;
  }
}

}  // namespace

unsigned HostCallCount(HostCall kind) { return g_plans[kind].count.load(); }

void FailNthCall(HostCall kind, unsigned n, bool repeat, int error) {
  Plan& p = g_plans[kind];
  // Turns "the nth from now" into an absolute number: after 5 calls, n = 2 gives 7, and with
  // `repeat` calls 8, 9 and so on fail too.
  p.failAt = n == 0 ? 0 : p.count.load() + n;
  p.repeat = repeat;
  p.error = error;
}

void ResetHostCalls() {
  for (Plan& p : g_plans) {
    p.count = 0;
    p.failAt = 0;
    p.repeat = false;
    p.error = 0;
  }
}

bool HostCallFails(HostCall kind) {
  Plan& p = g_plans[kind];
  // Counted before the check, so failed calls have numbers as well; the atomic increment gives
  // concurrent calls different ones, and a plan without `repeat` hits a single call.
  unsigned n = ++p.count;
  unsigned at = p.failAt.load();
  if (at == 0) return false;
  if (n == at || (p.repeat && n > at)) {
    errno = p.error.load() ? p.error.load() : ErrnoFor(kind);
    return true;
  }
  return false;
}

void* HostAlloc(size_t size) {
  if (HostCallFails(HC_ALLOC)) return nullptr;
  // malloc(0) may return null, which a caller would take for out of memory.
  return std::malloc(size == 0 ? 1 : size);
}

void HostFree(void* block) { std::free(block); }

int HostOpenAt(int dirfd, const char* name, int flags, mode_t mode) {
  if (HostCallFails(HC_OPEN)) return -1;
  return ::openat(dirfd, name, flags | O_CLOEXEC, mode);
}

int HostOpenAt2(int dirfd, const char* name, int flags, unsigned long long resolve, mode_t mode) {
  if (HostCallFails(HC_OPEN)) return -1;
  struct open_how how {};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  // O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared; a plain nonzero test
  // would give a mode to an ordinary folder open.
  how.mode =
      (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;  // the kernel refuses a mode it will not use
  how.resolve = resolve;
  return static_cast<int>(::syscall(SYS_openat2, dirfd, name, &how, sizeof how));
}

// A planned failure returns before the change is noted, as nothing moves; a rename the host itself
// refuses has been noted all the same.
int HostRenameAt(int fromDirfd, const char* from, int toDirfd, const char* to, unsigned flags) {
  if (HostCallFails(HC_RENAME)) return -1;
  NoteNamespaceChange();  // as a removal: no folder the resolver remembers is trusted across it
  return ::renameat2(fromDirfd, from, toDirfd, to, flags);
}

ssize_t HostRead(int fd, void* buffer, size_t size) {
  if (HostCallFails(HC_READ)) return -1;
  return ::read(fd, buffer, size);
}

// Shares HC_READ with HostRead, so a planned Nth read counts both.
ssize_t HostPread(int fd, void* buffer, size_t size, off_t offset) {
  if (HostCallFails(HC_READ)) return -1;
  return ::pread(fd, buffer, size, offset);
}

ssize_t HostWrite(int fd, const void* buffer, size_t size) {
  if (HostCallFails(HC_WRITE)) return -1;
  return ::write(fd, buffer, size);
}

int HostUnlinkAt(int dirfd, const char* name) {
  if (HostCallFails(HC_UNLINK)) return -1;
  // Without AT_REMOVEDIR a folder is refused; those go through HostRmdirAt.
  return ::unlinkat(dirfd, name, 0);
}

int HostRmdirAt(int dirfd, const char* name) {
  if (HostCallFails(HC_RMDIR)) return -1;
  NoteNamespaceChange();  // before: no folder the resolver remembers is trusted across it
  return ::unlinkat(dirfd, name, AT_REMOVEDIR);
}

int HostMkdirAt(int dirfd, const char* name, mode_t mode) {
  if (HostCallFails(HC_MKDIR)) return -1;
  return ::mkdirat(dirfd, name, mode);
}

char* HostMkdtemp(char* templ) {
  if (HostCallFails(HC_MKDIR)) return nullptr;
  // mkdtemp writes the chosen name into `templ`, which must be writable, and returns that same
  // pointer.
  return ::mkdtemp(templ);
}

int HostFChmod(int fd, mode_t mode) {
  if (HostCallFails(HC_CHMOD)) return -1;
  return ::fchmod(fd, mode);
}

int HostFTruncate(int fd, off_t length) {
  if (HostCallFails(HC_TRUNCATE)) return -1;
  return ::ftruncate(fd, length);
}

int HostLstat(const char* path, struct stat* st) {
  if (HostCallFails(HC_STAT)) return -1;
  return ::lstat(path, st);
}

int HostFStatAt(int dirfd, const char* name, struct stat* st, int flags) {
  if (HostCallFails(HC_STAT)) return -1;
  return ::fstatat(dirfd, name, st, flags);
}

int HostFStat(int fd, struct stat* st) {
  if (HostCallFails(HC_FSTAT)) return -1;
  return ::fstat(fd, st);
}

// Null means either end or failure, so a caller telling them apart must clear errno before the
// call.
struct dirent* HostReadDir(DIR* folder) {
  if (HostCallFails(HC_READDIR)) return nullptr;
  return ::readdir(folder);
}

ssize_t HostGetXattr(const char* path, const char* name, void* value, size_t size) {
  if (HostCallFails(HC_XATTR)) return -1;
  return ::lgetxattr(path, name, value, size);
}

ssize_t HostFGetXattr(int fd, const char* name, void* value, size_t size) {
  if (HostCallFails(HC_XATTR)) return -1;
  return ::fgetxattr(fd, name, value, size);
}

int HostFSetXattr(int fd, const char* name, const void* value, size_t size) {
  if (HostCallFails(HC_XATTR)) return -1;
  // Flags of 0 create the attribute or replace an existing one.
  return ::fsetxattr(fd, name, value, size, 0);
}

int HostFRemoveXattr(int fd, const char* name) {
  if (HostCallFails(HC_XATTR)) return -1;
  return ::fremovexattr(fd, name);
}

}  // namespace platform
