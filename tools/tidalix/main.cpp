// The tidalix command: machines, running their programs, the registry, packing, dumping and
// installing. Each subcommand is a function of commands.h; this file only reads the command line.
// Every command finds its machine the same way: --machine, else a first word naming it, else
// TIDALIX_MACHINE (cli.h).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tidalix/cli.h"
#include "tools/tidalix/commands.h"

namespace {
using namespace tidalix;

// Declares the command tree with CLI11, then reads the command line and returns the status that
// the chosen command's callback left. Parsing fills locals of main that the commands share; the
// callback of a command that works on a machine gathers its words, lets TakeWords split off the
// machine and check the count, and hands the rest to a function of commands.h. An empty command
// line, help and unknown words are dealt with before CLI11 parses. Errors in the words and parse
// errors below the top level both end in Usage, so they share one message form and exit status.
constexpr char kMachineHelp[] = "the machine's folder (default: TIDALIX_MACHINE); may also come as the first word";

// Only a command two levels down has a grandparent, so its group's name goes in front: create
// under machine gives "machine create", while pack, directly below the app, stays "pack". The name
// appears twice in the message because it also completes the help command the user is pointed to.
int Usage(CLI::App* command, const std::string& what) {
  std::string name = command->get_parent() && command->get_parent()->get_parent()
                         ? command->get_parent()->get_name() + " " + command->get_name()
                         : command->get_name();
  std::fprintf(stderr, "tidalix %s: %s (see tidalix help %s)\n", name.c_str(), what.c_str(), name.c_str());
  return kExitUsage;
}

// The words a command got, its machine taken from them (or from --machine or TIDALIX_MACHINE),
// and the count of words left checked: `need` at least, `most` at most. False after a message.
bool TakeWords(CLI::App* command, const std::string& option, std::vector<std::string> words, bool firstIsMachine,
               size_t need, size_t most, const std::vector<const char*>& names, std::string* machine,
               std::vector<std::string>* rest, int* status) {
  std::string error;
  // Has to come before ChooseMachine, while the words are still whole: when --machine is given, a
  // surplus word is taken for a second machine. For hold (most = 1), --machine /tmp/m with the
  // words a and b makes 2 > 1, and the message names a. Having more than `most` words also means
  // front() exists.
  if (!option.empty() && words.size() > most) {
    *status = Usage(command, "the machine is given twice: --machine " + option + " and \"" + words.front() + "\"");
    return false;
  }
  // ChooseMachine can take the machine out of `words`, so both counts below concern only what
  // remains. The list is this function's own copy; the caller's stays as it was.
  if (!ChooseMachine(option, firstIsMachine, &words, machine, &error)) {
    *status = Usage(command, error);
    return false;
  }
  // The number of words present is the index of the first missing one, so `names` needs an entry
  // for each required word. With need = 1 and no word left, names[0] is reported, such as "PATH is
  // missing".
  if (words.size() < need) {
    *status = Usage(command, std::string(names[words.size()]) + " is missing");
    return false;
  }
  // words[most] is the first word too many: with most = 1 and three words left, the message quotes
  // words[1].
  if (words.size() > most) {
    *status = Usage(command, "unexpected word \"" + words[most] + "\"");
    return false;
  }
  *rest = words;
  return true;
}

// Each command gets its own --machine option, yet they can all write to the same string, because
// one command line runs one command.
CLI::Option* MachineOption(CLI::App* command, std::string* machine) {
  return command->add_option("--machine", *machine, kMachineHelp)->type_name("MACHINE");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"machines that play a Windows computer, and the tools of the table-driven uninstaller"};
  app.name("tidalix");
  app.footer(
      "\nA machine is a folder that plays one Windows computer: machine.ini, registry.db and drive_c/. Every command "
      "takes its machine as --machine MACHINE, as its first word, or from TIDALIX_MACHINE.\n"
      "Run 'tidalix help COMMAND' for a command's options and examples. Exit status: 0 success, 1 failure, 64 a "
      "command line not understood (see the manual page for all).");
  app.set_version_flag("--version", std::string("tidalix ") + Version());
  // The callbacks return nothing to CLI11, so they leave their exit status here for the last line
  // of main.
  int status = kExitOk;
  std::string machine;  // --machine of whichever command runs
  // CLI11 fills positionals in order, so a lone word lands in w1 even where that position is
  // labelled MACHINE. The callbacks decide from the number of words what it really is.
  std::string w1, w2;   // the positional words of the command that runs

  CLI::App* machineCmd = app.add_subcommand("machine", "create or restart a machine");
  // Exactly one subcommand has to follow; "machine" alone is a parse error.
  machineCmd->require_subcommand(1);
  std::string platformName = "nt";
  unsigned codepage = 1252;
  bool noShort = false;
  CLI::App* create = machineCmd->add_subcommand("create", "a new machine with its Windows, System, shell and Fonts folders");
  create->add_option("MACHINE", w1, "folder of the new machine (empty or not there yet)");
  MachineOption(create, &machine);
  Choice(create->add_option("--platform", platformName, "nt (Windows NT) or 95 (the Windows 95/98 family)"),
         {"nt", "95"});
  CodepageOption(create->add_option("--codepage", codepage, "ANSI code page of the machine's texts (1252)"), false);
  create->add_flag("--no-short-names", noShort, "no 8.3 aliases on the machine's drives");
  Examples(create, {"tidalix machine create /tmp/m", "tidalix machine create /tmp/m95 --platform 95 --codepage 1254"});
  // The machine is the only word here, so the first word is it, and with `need` and `most` both 0
  // nothing may remain once it is taken. No word can then be reported missing, hence the empty
  // list of names.
  create->callback([&] {
    std::string dir;
    std::vector<std::string> rest;
    if (!TakeWords(create, machine, Words({&w1}), true, 0, 0, {}, &dir, &rest, &status)) return;
    status = MachineCreateCommand(dir, platformName, codepage, noShort);
  });
  CLI::App* reboot = machineCmd->add_subcommand(
      "reboot", "what a restart does: pending deletions and renames, WININIT.INI, fonts");
  reboot->add_option("MACHINE", w1, kMachineHelp);
  MachineOption(reboot, &machine);
  Examples(reboot, {"tidalix machine reboot /tmp/m", "TIDALIX_MACHINE=/tmp/m tidalix machine reboot"});
  reboot->callback([&] {
    std::string dir;
    std::vector<std::string> rest;
    if (!TakeWords(reboot, machine, Words({&w1}), true, 0, 0, {}, &dir, &rest, &status)) return;
    status = MachineRebootCommand(dir);
  });

  std::string program, path, file, key, name, manifest, exe;
  CLI::App* run = app.add_subcommand("run", "run a program of the machine by its Windows path: [MACHINE] PROGRAM [ARGS...]");
  MachineOption(run, &machine);
  // Options of tidalix itself, --machine included, therefore have to stand before the first word;
  // later ones reach the program.
  run->prefix_command();  // everything from the first word on is the command's own, in its order
  Examples(run, {"tidalix run /tmp/m 'C:\\Program Files\\Sample Tools\\REMOVER.EXE' /X",
                 "tidalix run --machine /tmp/m 'C:\\Program Files\\Sample Tools\\TOOL.EXE'"});
  // footer() replaces the earlier text, so the existing footer is read back and appended. Keep
  // this after Examples, or the order of the two texts is lost.
  run->footer("\nPROGRAM is a Windows path; everything after it is handed to the program as it stands. The exit "
              "status is the program's.\n" + run->get_footer());
  run->callback([&] {
    std::vector<std::string> words = run->remaining(), rest;
    std::string dir;
    // The number of words cannot tell a machine from a program here, since any number of arguments
    // may follow. The form of the first word decides: /tmp/m is a machine, C:\Tools\A.EXE is
    // already the program.
    bool first = !words.empty() && !LooksLikeWindowsPath(words[0]);
    // With `most` set to the full count, the limits on surplus words never apply. `need` = 1
    // guarantees rest[0], and so makes rest.begin() + 1 a valid start for the arguments, even if
    // there are none.
    if (!TakeWords(run, machine, words, first, 1, words.size(), {"PROGRAM"}, &dir, &rest, &status)) return;
    status = RunCommand(dir, rest[0], std::vector<std::string>(rest.begin() + 1, rest.end()));
  });

  CLI::App* hold = app.add_subcommand("hold", "keep a file of the machine in use until standard input closes");
  hold->add_option("MACHINE", w1, kMachineHelp);
  hold->add_option("PATH", w2, "Windows path of the file");
  MachineOption(hold, &machine);
  Examples(hold, {"tidalix hold /tmp/m 'C:\\Program Files\\Sample Tools\\TOOL.EXE'",
                  "sleep 60 | tidalix hold --machine /tmp/m 'C:\\WINNT\\System32\\SAMPLESH.DLL'"});
  hold->callback([&] {
    std::vector<std::string> words = Words({&w1, &w2}), rest;
    std::string dir;
    // Two words are machine and path; a single one is the path, and the machine has to come from
    // --machine or TIDALIX_MACHINE. So "hold /tmp/m X" and "hold --machine /tmp/m X" both leave
    // rest = {X}. The other commands with one required word after the machine follow the same
    // rule.
    if (!TakeWords(hold, machine, words, words.size() == 2, 1, 1, {"PATH"}, &dir, &rest, &status)) return;
    status = HoldCommand(dir, rest[0]);
  });

  CLI::App* reg = app.add_subcommand("reg", "the machine's registry as REGEDIT4 text");
  reg->require_subcommand(1);
  CLI::App* import = reg->add_subcommand("import", "import a .reg file (REGEDIT4); a bad line is named and nothing is imported");
  import->add_option("MACHINE", w1, kMachineHelp);
  import->add_option("FILE", w2, "host path of the .reg file");
  MachineOption(import, &machine);
  Examples(import, {"tidalix reg import /tmp/m keys.reg"});
  import->callback([&] {
    std::vector<std::string> words = Words({&w1, &w2}), rest;
    std::string dir;
    if (!TakeWords(import, machine, words, words.size() == 2, 1, 1, {"FILE"}, &dir, &rest, &status)) return;
    status = RegImportCommand(dir, rest[0]);
  });
  CLI::App* exportCmd = reg->add_subcommand("export", "export the registry, or one key, keys and values sorted");
  exportCmd->add_option("MACHINE", w1, kMachineHelp);
  exportCmd->add_option("KEY", w2, "a key such as 'HKEY_LOCAL_MACHINE\\Software' (default: everything)");
  MachineOption(exportCmd, &machine);
  Examples(exportCmd, {"tidalix reg export /tmp/m", "tidalix reg export /tmp/m 'HKEY_LOCAL_MACHINE\\Software\\Sample Tools'"});
  exportCmd->callback([&] {
    std::vector<std::string> words = Words({&w1, &w2}), rest;
    std::string dir;
    // KEY is optional, so a lone word can be either. One that starts with HK or hk is the key, as
    // rfind with position 0 matches only at the start; another, such as /tmp/m, is the machine,
    // and the whole registry is exported.
    bool first = words.size() == 2 || (words.size() == 1 && words[0].rfind("HK", 0) != 0 && words[0].rfind("hk", 0) != 0);
    // `need` is 0 because leaving out the key is allowed; `rest` may then be empty, which is
    // passed on as an empty key.
    if (!TakeWords(exportCmd, machine, words, first, 0, 1, {"KEY"}, &dir, &rest, &status)) return;
    status = RegExportCommand(dir, rest.empty() ? "" : rest[0]);
  });
  CLI::App* protect = reg->add_subcommand("protect", "the key then refuses to be opened for anything beyond reading");
  protect->add_option("MACHINE", w1, kMachineHelp);
  protect->add_option("KEY", w2, "the key to protect");
  MachineOption(protect, &machine);
  Examples(protect, {"tidalix reg protect /tmp/m 'HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs'"});
  protect->callback([&] {
    std::vector<std::string> words = Words({&w1, &w2}), rest;
    std::string dir;
    if (!TakeWords(protect, machine, words, words.size() == 2, 1, 1, {"KEY"}, &dir, &rest, &status)) return;
    status = RegProtectCommand(dir, rest[0]);
  });

  CLI::App* programs = app.add_subcommand("programs", "the installed products, by the DisplayName of their Uninstall keys");
  programs->add_option("MACHINE", w1, kMachineHelp);
  MachineOption(programs, &machine);
  Examples(programs, {"tidalix programs /tmp/m"});
  programs->callback([&] {
    std::string dir;
    std::vector<std::string> rest;
    if (!TakeWords(programs, machine, Words({&w1}), true, 0, 0, {}, &dir, &rest, &status)) return;
    status = ProgramsCommand(dir);
  });
  bool silent = false;
  CLI::App* uninstall = app.add_subcommand("uninstall", "run a product's UninstallString, as the list of programs does");
  uninstall->add_option("MACHINE", w1, kMachineHelp);
  uninstall->add_option("NAME", w2, "the product's name, as tidalix programs lists it");
  MachineOption(uninstall, &machine);
  uninstall->add_flag("--silent", silent, "add the X switch: no confirmation, no completion, no self-deletion");
  Examples(uninstall, {"tidalix uninstall /tmp/m 'Sample Tools'",
                       "TIDALIX_ANSWERS=OK,YES,OK tidalix uninstall --machine /tmp/m 'Sample Tools'"});
  uninstall->callback([&] {
    std::vector<std::string> words = Words({&w1, &w2}), rest;
    std::string dir;
    if (!TakeWords(uninstall, machine, words, words.size() == 2, 1, 1, {"NAME"}, &dir, &rest, &status)) return;
    status = UninstallCommand(dir, rest[0], silent);
  });

  tidalix::PackOptions pack;
  // 0 means that no code page was given, and is handed on as such in pack.codepage.
  unsigned packCodepage = 0;
  CLI::App* packCmd = app.add_subcommand("pack", "only the uninstaller with its data block, written into a machine");
  packCmd->add_option("MACHINE", w1, kMachineHelp);
  packCmd->add_option("MANIFEST", w2, "host path of the product's manifest (JSON)");
  // CLI11 itself refuses a command line without --out, before the callback runs.
  packCmd->add_option("--out", pack.out, "Windows path of the uninstaller to write")->required()->type_name("PATH");
  MachineOption(packCmd, &machine);
  packCmd->add_option("--template", pack.templatePath, "the uninstaller without a block (default: remover)")
      ->type_name("FILE");
  CodepageOption(packCmd->add_option("--codepage", packCodepage, "code page of the texts (default: the machine's)"),
                 true);
  packCmd->add_flag("--keep-order", pack.keepOrder, "files in manifest order, no folder entries");
  Examples(packCmd, {"tidalix pack samples/turkish-product/manifest.json --out 'C:\\Kaldir\\KALDIR.EXE' --machine /tmp/m"});
  packCmd->callback([&] {
    std::vector<std::string> words = Words({&w1, &w2}), rest;
    std::string dir;
    if (!TakeWords(packCmd, machine, words, words.size() == 2, 1, 1, {"MANIFEST"}, &dir, &rest, &status)) return;
    pack.codepage = packCodepage;
    status = tidalix::PackCommand(rest[0], dir, pack);
  });

  unsigned dumpCodepage = 0;
  CLI::App* dump = app.add_subcommand("dump", "the data block of an uninstaller, readable");
  dump->add_option("MACHINE", w1, kMachineHelp);
  dump->add_option("EXE", w2, "a host path; a Windows path when a machine is named");
  MachineOption(dump, &machine);
  CodepageOption(dump->add_option("--codepage", dumpCodepage, "code page of the texts (default: the machine's, else 1252)"),
                 true);
  Examples(dump, {"tidalix dump build/bin/remover",
                  "tidalix dump --machine /tmp/m 'C:\\Program Files\\Sample Tools\\REMOVER.EXE'"});
  dump->callback([&] {
    std::vector<std::string> words = Words({&w1, &w2}), rest;
    std::string dir;
    // This path must be taken before TakeWords, which would insist on a machine. For
    // build/bin/remover without --machine, DumpCommand gets an empty machine name and
    // TIDALIX_MACHINE is not consulted. A lone Windows path goes on below and does need a machine,
    // as does any path once --machine is given.
    if (words.size() == 1 && machine.empty() && !LooksLikeWindowsPath(words[0])) {
      status = DumpCommand(words[0], "", dumpCodepage);  // a host file: no machine
      return;
    }
    if (!TakeWords(dump, machine, words, words.size() == 2, 1, 1, {"EXE"}, &dir, &rest, &status)) return;
    status = DumpCommand(rest[0], dir, dumpCodepage);
  });

  CLI::App* install = app.add_subcommand("install", "install a product from its manifest, uninstaller included");
  install->add_option("MACHINE", w1, kMachineHelp);
  install->add_option("MANIFEST", w2, "host path of the product's manifest (JSON)");
  MachineOption(install, &machine);
  Examples(install, {"tidalix install samples/sample-product/manifest.json --machine /tmp/m"});
  install->callback([&] {
    std::vector<std::string> words = Words({&w1, &w2}), rest;
    std::string dir;
    if (!TakeWords(install, machine, words, words.size() == 2, 1, 1, {"MANIFEST"}, &dir, &rest, &status)) return;
    status = InstallCommand(rest[0], dir);
  });

  // `help` is answered before the command line is parsed: its words name a command, never run one.
  CLI::App* help = app.add_subcommand("help", "the help of a command (such as: help machine create), or of tidalix");
  bool manual = false;
  help->add_flag("--man", manual, "the manual page (roff) instead");
  Examples(help, {"tidalix help install", "tidalix help machine create", "tidalix help --man | man -l -"});
  std::string shell;
  CLI::App* completion = app.add_subcommand("completion", "a completion script for the shell");
  Choice(completion->add_option("SHELL", shell, "the shell: bash")->required(), {"bash"});
  Examples(completion, {"source <(tidalix completion bash)"});
  // The script is made when the callback runs, from the finished tree, so commands need no
  // separate list here. `status` keeps its initial kExitOk.
  completion->callback([&] { std::fputs(BashCompletion(app).c_str(), stdout); });

  std::vector<std::string> args(argv + 1, argv + argc);
  // A bare call is a usage error, so the help goes to stderr and stdout stays empty for a pipe.
  if (args.empty()) {
    std::fputs(app.help().c_str(), stderr);
    return kExitUsage;
  }
  if (args[0] == "help") {
    std::vector<std::string> words(args.begin() + 1, args.end());
    // Only --man as the sole word after help asks for the manual; anything else is left to HelpFor
    // to find or refuse.
    if (words.size() == 1 && words[0] == "--man") {
      std::fputs(ManualPage(app).c_str(), stdout);
      return kExitOk;
    }
    std::string text, error;
    if (!HelpFor(app, words, &text, &error)) return Usage(help, error);
    std::fputs(text.c_str(), stdout);
    return kExitOk;
  }
  // Looked for before parsing, so that this message is printed rather than CLI11's own for the
  // same word.
  std::string unknown = UnknownWord(app, args);
  if (!unknown.empty()) {
    std::fprintf(stderr, "%s\n", unknown.c_str());
    return kExitUsage;
  }
  try {
    // CLI11 runs the command's callback inside parse, once the options and requirements have been
    // checked, so a bad command line starts nothing. The help and version exceptions derive from
    // ParseError and must be caught ahead of it, or asking for help would count as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The deepest command that was reached names the message.
    CLI::App* at = &app;
    // Without arguments get_subcommands() gives the commands found on this command line, not all
    // that are declared. "machine create" with a bad option thus leads from app over machine to
    // create; a pack without --out ends at pack.
    for (std::vector<CLI::App*> sub = at->get_subcommands(); !sub.empty(); sub = at->get_subcommands()) at = sub[0];
    // Usage would put the app's own name after the fixed "tidalix", giving "tidalix tidalix", so
    // errors at the top level are printed here.
    if (at == &app) {
      std::fprintf(stderr, "tidalix: %s (see tidalix help)\n", e.what());
      return kExitUsage;
    }
    return Usage(at, e.what());
  }
  return status;
}
