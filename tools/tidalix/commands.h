// The tidalix subcommands, each a function of its own file.
#pragma once
