// SPDX-License-Identifier: MIT
// Starting a program of the current computer from a Win32 command line, as the system's list of
// programs does; ExecProgram (computer.h) runs it.
#pragma once

#include <string>
#include <vector>

#include "tools/tidalix/computer.h"

namespace tidalix {

// The program and the arguments of a Win32 command line: a quoted program, or the shortest
// prefix up to a blank that names a file of the machine. False for a line that names none.
bool SplitCommandLine(const std::string& line, std::string* program, std::vector<std::string>* args);

// The uninstaller of the installed product called `name` (its DisplayName) and its arguments,
// from its UninstallString. False, with a reason, when no product is called so.
bool ProductUninstaller(const std::string& name, std::string* program, std::vector<std::string>* args,
                        std::string* error);

}  // namespace tidalix
