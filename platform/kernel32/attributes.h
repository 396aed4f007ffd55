// SPDX-License-Identifier: MIT
// The attributes of a file or folder beyond read-only and folder: archive, hidden and system,
// and the state of a file deleted while open, kept with the host entry so that every process of
// the machine sees them.
//
// They live in the host entry's extended attribute user.tidalix.attributes, a text of letters:
// `a` archive, `h` hidden, `s` system, `p` delete pending (other letters are ignored). An entry
// without it has the attributes of an entry just made: a file is archive, a folder has none; so a
// new file carries FILE_ATTRIBUTE_ARCHIVE with nothing written, as do the files a tool copies
// into the machine. On a host file system that keeps no extended attributes every entry reads
// that way, and only the read-only attribute (the owner-write bit) can change.
#pragma once

#include <string>

#include "windows.h"

namespace platform {

// The attributes kept in the store.
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// Not a Win32 attribute: the file was deleted while a handle that shares deletion was open, and
// goes when the last handle closes.
constexpr DWORD kDeletePending = 0x80000000u;

// The stored attributes (and kDeletePending) of the entry at `hostPath` (not followed when it is
// a link), or of the open entry `fd`; the default of an entry just made when none are stored or
// they cannot be read.
DWORD ReadStoredAttributes(const std::string& hostPath, bool isDirectory);
DWORD ReadStoredAttributesOf(int fd, bool isDirectory);

// Stores `attributes` (kStoredAttributes and kDeletePending, other bits ignored) for the open
// entry `fd`; the default is stored as no attribute at all. Returns 0, or the Win32 error of a
// failed write. A host file system without extended attributes keeps none: that is success.
DWORD WriteStoredAttributes(int fd, DWORD attributes, bool isDirectory);

}  // namespace platform
