// The tidalix subcommands, each a function of its own file; each returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "tools/tidalix/pack.h"

namespace tidalix {

// machine_commands.cpp
int MachineCreateCommand(const std::string& dir, const std::string& platform, unsigned codepage, bool noShortNames);
int MachineRebootCommand(const std::string& dir);

// run_commands.cpp: programs of the machine in the foreground, and holding a file in use.
int RunCommand(const std::string& machine, const std::string& program, const std::vector<std::string>& args);
int HoldCommand(const std::string& machine, const std::string& path);

// reg_commands.cpp
int RegImportCommand(const std::string& machine, const std::string& file);
int RegExportCommand(const std::string& machine, const std::string& key);
int RegProtectCommand(const std::string& machine, const std::string& key);

// programs.cpp: the installed products and running their uninstallers.
int ProgramsCommand(const std::string& machine);
// With `showLog`, what the uninstaller removed and kept, and why, from the machine's log.
int UninstallCommand(const std::string& machine, const std::string& name, bool silent, bool showLog);

// dump.cpp
int DumpCommand(const std::string& exe, const std::string& machine, unsigned codepage);

// install.cpp
int InstallCommand(const std::string& manifest, const std::string& machine);

}  // namespace tidalix
