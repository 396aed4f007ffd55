// SPDX-License-Identifier: MIT
// Composing an entry's path in WorkPath within its 260 bytes.
#include "removal/entry_path.h"

#include <cstring>

#include "common/paths.h"

// ResolveEntryFolder starts WorkPath afresh and AppendEntryName extends it, so they run in that
// order. Both measure the whole result before copying, so a path that is too long is refused, not
// cut short.
int ResolveEntryFolder(const char* folder) {
  const char* base = folder;
  const char* rest = "";
  if (folder[0] == '.') {
    base = InstallFolder;
    if (folder[1] == '\\') rest = folder + 2;
  }
  size_t baseLength = std::strlen(base);
  size_t restLength = std::strlen(rest);
  // The >= leaves room for the terminating null: 259 characters fit in 260 bytes, 260 do not.
  if (baseLength + restLength >= PATH_BUFFER_SIZE) {
    WorkPath[0] = '\0';
    return 0;
  }
  std::memmove(WorkPath, base, baseLength);
  std::memcpy(WorkPath + baseLength, rest, restLength + 1);
  return 1;
}

int AppendEntryName(const char* name) {
  size_t length = std::strlen(WorkPath);
  size_t separator = (length != 0 && WorkPath[length - 1] != '\\') ? 1 : 0;
  size_t nameLength = std::strlen(name);
  if (length + separator + nameLength >= PATH_BUFFER_SIZE) return 0;
  if (separator) WorkPath[length++] = '\\';
  std::memcpy(WorkPath + length, name, nameLength + 1);
  return 1;
}
