// SPDX-License-Identifier: MIT
// The attribute store: the extended attribute user.tidalix.attributes of the host entry.
#include "platform/kernel32/attributes.h"

#include <cerrno>

#include "platform/core/hostcalls.h"
#include "platform/kernel32/errno_map.h"

namespace platform {
namespace {

constexpr char kName[] = "user.tidalix.attributes";

const struct {
  DWORD bit;
  char letter;
} kLetters[] = {
    {FILE_ATTRIBUTE_ARCHIVE, 'a'}, {FILE_ATTRIBUTE_HIDDEN, 'h'}, {FILE_ATTRIBUTE_SYSTEM, 's'}, {kDeletePending, 'p'}};

DWORD Default(bool isDirectory) { return isDirectory ? 0 : FILE_ATTRIBUTE_ARCHIVE; }

// The attributes of a value read (`n` bytes, or -1 when none could be read).
DWORD Parse(const char* value, ssize_t n, bool isDirectory) {
  if (n < 0) return Default(isDirectory);  // none stored, none kept, or longer than any we write
  DWORD attributes = 0;
  for (ssize_t i = 0; i < n; ++i)
    for (const auto& l : kLetters)
      if (value[i] == l.letter) attributes |= l.bit;
  return attributes;
}

}  // namespace

DWORD ReadStoredAttributes(const std::string& hostPath, bool isDirectory) {
  char value[16];
  return Parse(value, HostGetXattr(hostPath.c_str(), kName, value, sizeof value), isDirectory);
}

DWORD ReadStoredAttributesOf(int fd, bool isDirectory) {
  char value[16];
  return Parse(value, HostFGetXattr(fd, kName, value, sizeof value), isDirectory);
}

DWORD WriteStoredAttributes(int fd, DWORD attributes, bool isDirectory) {
  attributes &= kStoredAttributes | kDeletePending;
  if (attributes == Default(isDirectory)) {
    if (HostFRemoveXattr(fd, kName) == 0 || errno == ENODATA || errno == ENOTSUP) return 0;
    return Win32ErrorFromErrno(errno, HostOp::kWrite);
  }
  char value[sizeof kLetters / sizeof kLetters[0]];
  size_t n = 0;
  for (const auto& l : kLetters)
    if (attributes & l.bit) value[n++] = l.letter;
  // An empty value is a stored "no attributes", unlike no value at all.
  if (HostFSetXattr(fd, kName, value, n) == 0 || errno == ENOTSUP) return 0;
  return Win32ErrorFromErrno(errno, HostOp::kWrite);
}

}  // namespace platform
