// SPDX-License-Identifier: MIT
// `tidalix reg import | export | protect`: the machine's registry as REGEDIT4 text, and keys
// that refuse anything beyond reading.
#include <cstdio>
#include <string>

#include "platform/advapi32/regtext.h"
#include "tools/tidalix/commands.h"
#include "tools/tidalix/machine_access.h"

namespace tidalix {
namespace {

int Failed(const char* command, const std::string& error) {
  std::fprintf(stderr, "tidalix reg %s: %s\n", command, error.c_str());
  return 1;
}

}  // namespace

int RegImportCommand(const std::string& machine, const std::string& file, bool force) {
  std::string error, text, key;
  if (!OpenMachine(machine, &error) || !ReadHostFile(file, &text, &error)) return Failed("import", error);
  if (!platform::ImportRegText(text, &error, force, &key)) {
    // A protected key is refused on purpose, as a program of the machine would be: say how to insist.
    if (!key.empty()) error += "; nothing is imported (--force writes into protected keys)";
    return Failed("import", file + ": " + error);
  }
  return 0;
}

int RegExportCommand(const std::string& machine, const std::string& key) {
  std::string error;
  if (!OpenMachine(machine, &error)) return Failed("export", error);
  error.clear();
  std::string ansi;
  if (!ArgumentToAnsi(key, &ansi, &error)) return Failed("export", error);
  std::string text = platform::ExportRegText(ansi, &error);
  if (!error.empty()) return Failed("export", error);
  // REGEDIT4 text is in the machine's code page, as a .reg file of that Windows is; an import
  // takes the same bytes back.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int RegProtectCommand(const std::string& machine, const std::string& key) {
  std::string error;
  if (!OpenMachine(machine, &error)) return Failed("protect", error);
  std::string ansi;
  if (!ArgumentToAnsi(key, &ansi, &error)) return Failed("protect", error);
  if (!platform::ProtectKey(ansi, &error)) return Failed("protect", key + ": " + error);
  return 0;
}

}  // namespace tidalix
