// SPDX-License-Identifier: MIT
// `tidalix machine snapshot` (a machine's files and registry as sorted text) and `tidalix diff`
// (what differs between two snapshots, or two machines, or a snapshot and a machine).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "tools/tidalix/commands.h"
#include "tools/tidalix/computer.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/snapshot.h"

namespace tidalix {
namespace {

int Failed(const char* command, const std::string& error) {
  std::fprintf(stderr, "tidalix %s: %s\n", command, error.c_str());
  return 1;
}

// A snapshot from a file written by `machine snapshot`, or taken now of a machine folder.
bool SnapshotOf(const std::string& what, Snapshot* out, std::string* error) {
  struct stat st;
  if (::stat(what.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!OpenMachine(what, error)) return false;
    return TakeSnapshot(out, error);
  }
  std::string text;
  if (!ReadHostFile(what, &text, error)) return false;
  if (!ParseSnapshot(text, out, error)) {
    *error = what + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace

int MachineSnapshotCommand(const std::string& dir, const std::string& out) {
  std::string error;
  Snapshot s;
  if (!OpenMachine(dir, &error) || !TakeSnapshot(&s, &error)) return Failed("machine snapshot", error);
  std::string text = SnapshotText(s);
  if (out.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) return Failed("machine snapshot", out + ": cannot be written");
  return 0;
}

void PrintDiff(const std::vector<Change>& changes) {
  bool files = false, registry = false;
  for (const Change& c : changes) (c.registry ? registry : files) = true;
  std::printf("files (- removed, + added, ~ changed):\n");
  if (!files) std::printf("  the same\n");
  for (const Change& c : changes)
    if (!c.registry) std::printf("%s\n", ChangeLine(c).c_str());
  std::printf("registry:\n");
  if (!registry) std::printf("  the same\n");
  for (const Change& c : changes)
    if (c.registry) std::printf("%s\n", ChangeLine(c).c_str());
}

int DiffCommand(const std::string& before, const std::string& after) {
  std::string error;
  Snapshot a, b;
  if (!SnapshotOf(before, &a, &error) || !SnapshotOf(after, &b, &error)) return Failed("diff", error);
  PrintDiff(Diff(a, b));
  return 0;
}

}  // namespace tidalix
