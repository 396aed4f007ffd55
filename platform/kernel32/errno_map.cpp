// SPDX-License-Identifier: MIT
// The host errno to Win32 error mapping of the stand-in.
#include "platform/kernel32/errno_map.h"

#include <cerrno>

namespace platform {

DWORD Win32ErrorFromErrno(int err, HostOp op) {
  switch (err) {
    case 0: return ERROR_GEN_FAILURE;  // a failure that set no errno
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY: return ERROR_BUSY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EAGAIN: return ERROR_SHARING_VIOLATION;   // a lock held by another open
    case ETXTBSY: return ERROR_SHARING_VIOLATION;  // a running program opened for writing
    case EIO:
    default:
      if (op == HostOp::kRead) return ERROR_READ_FAULT;
      if (op == HostOp::kWrite) return ERROR_WRITE_FAULT;
      return ERROR_GEN_FAILURE;
  }
}

BOOL FailFromErrno(HostOp op) {
  SetLastError(Win32ErrorFromErrno(errno, op));
  return FALSE;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace platform
