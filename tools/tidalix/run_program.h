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

}  // namespace tidalix
