// SPDX-License-Identifier: MIT
// The command line of tidalix around CLI11: the exit statuses, the machine a command works on,
// unknown words with the nearest known one, choices without regard to case, and the manual page
// and bash, zsh and fish completion made from the same help texts as --help.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "tools/tidalix/pack.h"

namespace tidalix {

// Exit statuses of every command (a program run by `run` or `uninstall` passes its own).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;      // the command could not do its work; standard error says why
inline constexpr int kExitBadBlock = 2;    // dump: the block does not load
inline constexpr int kExitLeftovers = 3;   // try: something is left that --allow does not name
inline constexpr int kExitUnanswered = 4;  // uninstall, try: a box could not be shown or answered
inline constexpr int kExitUsage = 64;      // the command line is not understood
struct ExitStatus {
  int status;
  const char* meaning;
};
const std::vector<ExitStatus>& ExitStatuses();

// The version of the tools: the CMake project version of the build (CMakeLists.txt), which
// -V, --version and `tidalix version` print.
const char* Version();

// The machine a command works on: `option` (--machine) when given; else the first of `words`
// when `firstIsMachine` (and removes it); else TIDALIX_MACHINE. False, with what to do, when
// none names one.
bool ChooseMachine(const std::string& option, bool firstIsMachine, std::vector<std::string>* words,
                   std::string* machine, std::string* error);
// Whether a word is a Windows path ("C:\...", "C:/...", "\...") rather than a host folder.
bool LooksLikeWindowsPath(const std::string& word);
// The filled words of a command's positionals, in their order.
std::vector<std::string> Words(std::initializer_list<const std::string*> positionals);

// The first word of `args` (argv without the program) that names no command or option where it
// stands, as a message with the nearest known name; empty when every word is known.
std::string UnknownWord(CLI::App& app, const std::vector<std::string>& args);

// An option that takes one of `choices`, matched without regard to case and stored as listed.
CLI::Option* Choice(CLI::Option* option, const std::vector<std::string>& choices);
// A code page option: 0 (when `allowDefault`) or one the machine knows; a refusal lists them,
// naming `where` the code pages are known ("the machine", "this computer").
CLI::Option* CodepageOption(CLI::Option* option, bool allowDefault, const std::string& where = "the machine");
// "874, 932, 936, 949, 950, 1250 to 1258".
std::string AcceptedCodepages();

// What a command line fills in, for whichever command runs: its machine and positional words,
// the options of the commands both builds take, and the exit status.
struct CommandLine {
  bool machines = true;  // commands name a machine (the host build); TIDALIX.EXE's name none
  std::string machine;   // --machine
  std::string w1, w2;    // the positional words
  int status = kExitOk;
  bool silent = false;
  bool log = false;  // uninstall --log
  PackOptions pack;
  std::string installFolder;  // install --install-folder
  unsigned packCodepage = 0, dumpCodepage = 0;
  bool manual = false;
  std::string shell;
};

extern const char kMachineHelp[];
// A usage error of `command`, said on standard error; kExitUsage.
int Usage(CLI::App* command, const std::string& what);
// The words a command got, its machine taken from them (or from --machine or TIDALIX_MACHINE),
// and the count of words left checked: `need` at least, `most` at most. False after a message.
bool TakeWords(CLI::App* command, const std::string& option, std::vector<std::string> words, bool firstIsMachine,
               size_t need, size_t most, const std::vector<const char*>& names, std::string* machine,
               std::vector<std::string>* rest, int* status);
CLI::Option* MachineOption(CLI::App* command, std::string* machine);

// TIDALIX.EXE's name, description and footer: it works on the computer it runs on.
void DescribeComputerTool(CLI::App& app);

// install, pack, dump, programs, uninstall, help, version and -V/--version (and completion where
// machines are taken), as both builds take them.
void AddProductCommands(CLI::App& app, CommandLine& cl);
// Reads the command line (help, unknown words, parsing) and runs the command; the exit status.
int RunCommandLine(CLI::App& app, CommandLine& cl, int argc, char** argv);

// A command's examples, shown below its help, in the manual page and used by no one else.
void Examples(CLI::App* command, const std::vector<std::string>& lines);

// The help of `path` ("machine create"); false when no command is called so (with a suggestion).
bool HelpFor(CLI::App& app, const std::vector<std::string>& path, std::string* out, std::string* error);
// The manual page (roff) and the completion scripts of bash, zsh and fish, from the command tree.
std::string ManualPage(CLI::App& app);
std::string BashCompletion(CLI::App& app);
std::string ZshCompletion(CLI::App& app);
std::string FishCompletion(CLI::App& app);

}  // namespace tidalix
