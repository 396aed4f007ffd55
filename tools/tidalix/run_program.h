// Replacing the tidalix process with a program of the current machine, by its Windows path (in
// the machine's code page):
// the terminal and standard streams stay, TIDALIX_MACHINE names the machine, and the program's
// exit status becomes the command's. Returns only when the program cannot be started.
#pragma once

#include <string>
#include <vector>

namespace tidalix {

// The program and the arguments of a Win32 command line: a quoted program, or the shortest
// prefix up to a blank that names a file of the machine. False for a line that names none.
bool SplitCommandLine(const std::string& line, std::string* program, std::vector<std::string>* args);

int ExecProgram(const std::string& program, const std::vector<std::string>& args, const char* command);

}  // namespace tidalix
