// SPDX-License-Identifier: MIT
// One place that turns a host errno into the Win32 error code a caller of the stand-in sees.
#pragma once

#include "windows.h"

namespace platform {

// What kind of call failed, for the codes that depend on it (an I/O error reading is a read
// fault, writing a write fault).
enum class HostOp { kOther, kRead, kWrite };

DWORD Win32ErrorFromErrno(int err, HostOp op = HostOp::kOther);

// SetLastError(Win32ErrorFromErrno(errno, op)); returns FALSE for the caller to pass on.
BOOL FailFromErrno(HostOp op = HostOp::kOther);

// SetLastError(code); returns FALSE.
BOOL Fail(DWORD code);

}  // namespace platform
