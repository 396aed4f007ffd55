// The tidalix subcommands are declared in commands.h and live one group per file:
// machine_commands.cpp, run_commands.cpp, reg_commands.cpp, programs.cpp, pack.cpp, dump.cpp and
// install.cpp.
#include "tools/tidalix/commands.h"
