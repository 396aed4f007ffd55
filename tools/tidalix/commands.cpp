// The tidalix subcommands.
#include "tools/tidalix/commands.h"
