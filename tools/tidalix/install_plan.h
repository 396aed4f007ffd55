// SPDX-License-Identifier: MIT
// What the install's checks make of a manifest before anything changes: every path, name and
// text in the machine's code page, ready for the steps (install.cpp) to carry out. The checks
// (install_checks.cpp) look at the machine but never change it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/tidalix/install.h"
#include "tools/tidalix/manifest.h"

namespace tidalix {

inline constexpr size_t kMaxName = 255;  // a file, folder or key name, in bytes of the code page
inline constexpr size_t kMaxPath = 259;  // a whole path, MAX_PATH less its terminator

// `name` inside `folder` (Windows paths).
std::string Joined(const std::string& folder, const std::string& name);
// Whether a file name ends in .EXE or .DLL (the file is then written as a program).
bool IsExecutableName(const std::string& name);
// A path with the letters A-Z folded, as names of a folder are told apart.
std::string Folded(const std::string& path);
// The next key separator at or after `from`: the registry splits key paths between characters,
// so the second byte of a double-byte character of `codepage` is never one.
size_t KeySeparator(const std::string& path, size_t from, unsigned codepage);

struct PlannedFile {
  std::string step, folder, name, path, source, target, fontValue;  // target: of a shortcut, UTF-8
};
struct PlannedValue {
  std::string name, text;
};
struct PlannedKey {
  std::string step, subkey;
  std::vector<PlannedValue> values;
};

struct InstallPlan {
  unsigned cp = 0;      // the machine's code page
  Placeholders values;  // the computer's placeholders, those of the options over them
  // In the machine's code page: the install folder, the product's name, the Uninstall key's
  // path below its root and the uninstaller's file name.
  std::string install, product, uninstallKey, uninstaller;
  uint32_t uninstallRoot = 0;  // HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER for a per-user product
  std::string templatePath;    // the uninstaller without a block (a host path)
  // A file's plan is made when its step comes (PlanFile), the same as the checks made it: of the
  // files only each folder is kept, by folder of the manifest's file table, in the machine's code
  // page as the install names it.
  std::vector<std::string> folders;
  // Paths (folded) that more than one of the manifest's files names, as PathKey gives them,
  // sorted: in a folder the install made, only these can find a file of the install's before them.
  std::vector<uint64_t> sharedPaths;
  std::vector<PlannedFile> shortcuts;  // in the manifest's order
  std::vector<PlannedKey> keys;

  // An install over the product's installed copy: its Uninstall key is there.
  bool over = false;
  // The shared files the installed copy counted once already (folded Windows paths), as its
  // uninstaller's block lists them: their counts are not raised again.
  std::set<std::string> counted;
  // Those of them this version lists no more (as the old block names them): the product no
  // longer uses them, so their counts are lowered by the one the installed copy added.
  std::vector<std::string> dropped;
  // Why the installed copy's shared files could not be read back, so that they are counted as
  // for a first install; "" when they were.
  std::string unread;
};

// A path as `sharedPaths` keeps it: a hash of the path with A-Z folded. Two paths may share one;
// a path in the list is then only looked at on disk, where another could go straight ahead.
uint64_t PathKey(const std::string& path);

// The plan of the manifest's file `i`, as the checks made it (PlanInstall having passed, it
// fails only as they would).
bool PlanFile(const Manifest& manifest, InstallPlan* plan, size_t i, PlannedFile* out, std::string* failure);

// Checks the manifest against the current computer and plans the install. False with
// *failure ("where: why", UTF-8) when anything would fail; the machine is never changed.
bool PlanInstall(const Manifest& manifest, const InstallOptions& options, InstallPlan* plan, std::string* failure);

}  // namespace tidalix
