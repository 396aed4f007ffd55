// SPDX-License-Identifier: MIT
// A snapshot of a machine: every folder and file of its drives (with size, read-only flag and a
// digest of the content) and every registry key and value, as sorted text lines; and the
// difference of two snapshots, the way `tidalix diff` and `tidalix try` show it.
//
// The text form, one entry a line, UTF-8, sorted:
//   tidalix snapshot 1
//   folder C:\Program Files\Sample Tools\  (a folder ends in a backslash)
//   file C:\Program Files\Sample Tools\TOOL.EXE size=12 ro=no fnv=8c3f...
//   key [HKEY_LOCAL_MACHINE\Software\Sample Tools]
//   value [HKEY_LOCAL_MACHINE\Software\Sample Tools] "Version"="1.0"
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tidalix {

struct Snapshot {
  // Windows path (folders end in "\") -> what it is ("folder" or "size=.. ro=.. fnv=..").
  std::map<std::string, std::string> files;
  // "[KEY]" -> "" for keys; "[KEY] "name"" -> its data as REGEDIT4 writes it, for values.
  std::map<std::string, std::string> registry;
};

// The snapshot of the current machine (OpenMachine). False with a reason.
bool TakeSnapshot(Snapshot* out, std::string* error);
std::string SnapshotText(const Snapshot& s);
// Reads the text form back; false, naming the line, when it is not one.
bool ParseSnapshot(const std::string& text, Snapshot* out, std::string* error);
// Reads REGEDIT4 text (continued lines joined) into `registry` entries.
void AddRegistryText(const std::string& regedit4Utf8, Snapshot* out);

// One difference: '+' added, '-' removed, '~' changed (for a value: `before` -> `after`).
struct Change {
  char sign;
  bool registry;      // false: a file or folder
  std::string entry;  // the Windows path, "[KEY]", or "[KEY] "name""
  std::string before, after;
  int inside = 0;  // for an added or removed key: how many of its values came or went with it
};
// Files and folders first, then the registry; each in order. The values of a key that came or
// went whole are counted with it rather than listed.
std::vector<Change> Diff(const Snapshot& before, const Snapshot& after);
// "  - C:\...", "  ~ [KEY] "name"=dword:2 -> dword:1", ...
std::string ChangeLine(const Change& c);

}  // namespace tidalix
