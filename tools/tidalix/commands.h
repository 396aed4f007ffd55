// SPDX-License-Identifier: MIT
// The tidalix subcommands, each a function of its own file; each returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "tools/tidalix/pack.h"

namespace tidalix {

// machine_commands_host.cpp
int MachineCreateCommand(const std::string& dir, const std::string& platform, unsigned codepage, bool noShortNames,
                         const std::string& language);
int MachineRebootCommand(const std::string& dir);

// diff_commands_host.cpp: snapshots of a machine and what differs between two of them.
int MachineSnapshotCommand(const std::string& dir, const std::string& out);
int DiffCommand(const std::string& before, const std::string& after);

// try.cpp: install, uninstall, restart, and what is left against the machine before.
struct TryOptions {
  std::string machine;  // empty: a fresh temporary one
  std::string platform = "nt";
  unsigned codepage = 1252;
  std::string language = "en";
  std::string answers;             // empty: ENTER for every box
  std::vector<std::string> allow;  // patterns of what may be left
  std::string html;                // a report to write
  bool wine = false;               // the report shows the boxes as the Windows build draws them on Wine
  bool keep = false;               // keep the fresh machine
};
int TryCommand(const std::string& manifest, const TryOptions& options);

// run_commands_host.cpp: programs of the machine in the foreground, and holding a file in use.
int RunCommand(const std::string& machine, const std::string& program, const std::vector<std::string>& args);
int HoldCommand(const std::string& machine, const std::string& path);

// reg_commands_host.cpp
// With `force`, also into protected keys.
int RegImportCommand(const std::string& machine, const std::string& file, bool force);
int RegExportCommand(const std::string& machine, const std::string& key);
int RegProtectCommand(const std::string& machine, const std::string& key);

// programs.cpp: the installed products and running their uninstallers.
int ProgramsCommand(const std::string& machine);
// With `showLog`, what the uninstaller removed and kept, and why, from the machine's log.
int UninstallCommand(const std::string& machine, const std::string& name, bool silent, bool showLog);

// dump.cpp
int DumpCommand(const std::string& exe, const std::string& machine, unsigned codepage);

// install.cpp; `installFolder` (UTF-8), when not "", is the folder the installer's user chose, in
// place of the manifest's.
int InstallCommand(const std::string& manifest, const std::string& machine, const std::string& installFolder = "");

}  // namespace tidalix
