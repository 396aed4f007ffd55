// SPDX-License-Identifier: MIT
// The commands both builds take (install, pack, dump, programs, uninstall, help) and the reading
// of a command line (see cli.h). On the host build each names its machine; TIDALIX.EXE works on
// the computer it runs on, so its commands take no machine and every word is the command's own.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tidalix/cli.h"
#include "tools/tidalix/commands.h"
#include "tools/tidalix/default_texts.h"

namespace tidalix {

const char kMachineHelp[] = "the machine's folder (default: TIDALIX_MACHINE); may also come as the first word";

int Usage(CLI::App* command, const std::string& what) {
  std::string name = command->get_parent() && command->get_parent()->get_parent()
                         ? command->get_parent()->get_name() + " " + command->get_name()
                         : command->get_name();
  std::fprintf(stderr, "tidalix %s: %s (see tidalix help %s)\n", name.c_str(), what.c_str(), name.c_str());
  return kExitUsage;
}

bool TakeWords(CLI::App* command, const std::string& option, std::vector<std::string> words, bool firstIsMachine,
               size_t need, size_t most, const std::vector<const char*>& names, std::string* machine,
               std::vector<std::string>* rest, int* status) {
  std::string error;
  if (!option.empty() && words.size() > most) {
    *status = Usage(command, "the machine is given twice: --machine " + option + " and \"" + words.front() + "\"");
    return false;
  }
  if (!ChooseMachine(option, firstIsMachine, &words, machine, &error)) {
    *status = Usage(command, error);
    return false;
  }
  if (words.size() < need) {
    *status = Usage(command, std::string(names[words.size()]) + " is missing");
    return false;
  }
  if (words.size() > most) {
    *status = Usage(command, "unexpected word \"" + words[most] + "\"");
    return false;
  }
  *rest = words;
  return true;
}

CLI::Option* MachineOption(CLI::App* command, std::string* machine) {
  return command->add_option("--machine", *machine, kMachineHelp)->type_name("MACHINE");
}

namespace {

// TakeWords for a command of either build: without machines no word is one.
bool Take(CommandLine& cl, CLI::App* command, const std::vector<std::string>& words, bool firstIsMachine, size_t need,
          size_t most, const std::vector<const char*>& names, std::string* machine, std::vector<std::string>* rest) {
  if (cl.machines)
    return TakeWords(command, cl.machine, words, firstIsMachine, need, most, names, machine, rest, &cl.status);
  machine->clear();
  if (words.size() < need) {
    cl.status = Usage(command, std::string(names[words.size()]) + " is missing");
    return false;
  }
  if (words.size() > most) {
    cl.status = Usage(command, "unexpected word \"" + words[most] + "\"");
    return false;
  }
  *rest = words;
  return true;
}

// The positional machine word and --machine of a command, where the build takes machines.
void MachineWords(CommandLine& cl, CLI::App* command) {
  if (!cl.machines) return;
  command->add_option("MACHINE", cl.w1, kMachineHelp);
  MachineOption(command, &cl.machine);
}

// The positional word after the machine: w2 where a machine word may come first, else w1.
std::string& Second(CommandLine& cl) { return cl.machines ? cl.w2 : cl.w1; }

}  // namespace

void AddProductCommands(CLI::App& app, CommandLine& cl) {
  const bool m = cl.machines;
  CLI::App* programs =
      app.add_subcommand("programs", "the installed products, by the DisplayName of their Uninstall keys");
  MachineWords(cl, programs);
  Examples(programs, {m ? "tidalix programs /tmp/m" : "TIDALIX.EXE programs"});
  programs->callback([&cl, programs] {
    std::string dir;
    std::vector<std::string> rest;
    if (!Take(cl, programs, Words({&cl.w1}), true, 0, 0, {}, &dir, &rest)) return;
    cl.status = ProgramsCommand(dir);
  });

  CLI::App* uninstall =
      app.add_subcommand("uninstall", "run a product's UninstallString, as the list of programs does");
  MachineWords(cl, uninstall);
  uninstall->add_option("NAME", Second(cl), "the product's name, as tidalix programs lists it");
  uninstall->add_flag("--silent", cl.silent, "add the X switch: no confirmation, no completion, no self-deletion");
  if (m) uninstall->add_flag("--log", cl.log, "then tell what the uninstaller removed and kept, and why");
  if (m)
    Examples(uninstall, {"tidalix uninstall /tmp/m 'Sample Tools'",
                         "TIDALIX_ANSWERS=OK,YES,OK tidalix uninstall --machine /tmp/m 'Sample Tools' --log"});
  else
    Examples(uninstall, {"TIDALIX.EXE uninstall \"Sample Tools\"", "TIDALIX.EXE uninstall \"Sample Tools\" --silent"});
  uninstall->callback([&cl, uninstall] {
    std::vector<std::string> words = Words({&cl.w1, &cl.w2}), rest;
    std::string dir;
    if (!Take(cl, uninstall, words, words.size() == 2, 1, 1, {"NAME"}, &dir, &rest)) return;
    cl.status = UninstallCommand(dir, rest[0], cl.silent, cl.log);
  });

  CLI::App* packCmd = app.add_subcommand(
      "pack", m ? "only the uninstaller with its data block, written into a machine"
                : "only the uninstaller with its data block, for a product whose files are in place");
  MachineWords(cl, packCmd);
  packCmd->add_option("MANIFEST", Second(cl),
                      m ? "host path of the product's manifest (JSON)" : "path of the product's manifest (JSON)");
  packCmd
      ->add_option("--out", cl.pack.out,
                   "Windows path of the uninstaller to write (default: the uninstaller's name in the install folder)")
      ->type_name("PATH");
  packCmd
      ->add_option("--install-folder", cl.pack.installFolder,
                   "the folder the product was installed in, as its user chose it (default: the manifest's)")
      ->type_name("FOLDER");
  Choice(packCmd->add_option("--language", cl.pack.language,
                             "of the built-in texts taken for those the manifest leaves out (default: " +
                                 std::string(m ? "the machine's" : "this computer's") + "): " + TextLanguageList()),
         TextLanguageCodes());
  packCmd->add_flag("--no-key", cl.pack.noKey,
                    "write the uninstaller only, leaving the Uninstall key as it is (a second copy, a test)");
  packCmd->add_flag("--dry-run", cl.pack.dryRun,
                    "say what would be written, the uninstaller and its Uninstall key, and write nothing");
  packCmd
      ->add_option("--template", cl.pack.templatePath,
                   m ? "the uninstaller without a block (default: remover)"
                     : "the uninstaller without a block (default: REMOVER.EXE beside TIDALIX.EXE)")
      ->type_name("FILE");
  CodepageOption(packCmd->add_option("--codepage", cl.packCodepage,
                                     m ? "code page of the texts (default: the machine's)"
                                       : "code page of the texts (default: the system's)"),
                 true, m ? "the machine" : "this computer");
  packCmd->add_flag("--keep-order", cl.pack.keepOrder, "files in manifest order, no folder entries");
  packCmd->add_flag("--force", cl.pack.force,
                    "may replace a file of the Windows or System folder, such as the command interpreter");
  if (m)
    Examples(
        packCmd,
        {"tidalix pack samples/turkish-product/manifest.json --out 'C:\\Kaldir\\KALDIR.EXE' --machine /tmp/m",
         "tidalix pack samples/sample-product/manifest.json --install-folder 'D:\\Tools' --dry-run --machine /tmp/m"});
  else
    Examples(packCmd,
             {"TIDALIX.EXE pack manifest.json --install-folder \"D:\\Sample Tools\"",
              "TIDALIX.EXE pack manifest.json --out \"C:\\Program Files\\Sample Tools\\REMOVER.EXE\" --dry-run"});
  packCmd->callback([&cl, packCmd] {
    std::vector<std::string> words = Words({&cl.w1, &cl.w2}), rest;
    std::string dir;
    if (!Take(cl, packCmd, words, words.size() == 2, 1, 1, {"MANIFEST"}, &dir, &rest)) return;
    cl.pack.codepage = cl.packCodepage;
    cl.status = PackCommand(rest[0], dir, cl.pack);
  });

  CLI::App* dump = app.add_subcommand("dump", "the data block of an uninstaller, readable");
  MachineWords(cl, dump);
  dump->add_option("EXE", Second(cl),
                   m ? "a host path; a Windows path when a machine is named" : "the uninstaller's path");
  CodepageOption(dump->add_option("--codepage", cl.dumpCodepage,
                                  m ? "code page of the texts (default: the machine's, else 1252)"
                                    : "code page of the texts (default: the system's)"),
                 true, m ? "the machine" : "this computer");
  if (m)
    Examples(dump, {"tidalix dump build/bin/remover",
                    "tidalix dump --machine /tmp/m 'C:\\Program Files\\Sample Tools\\REMOVER.EXE'"});
  else Examples(dump, {"TIDALIX.EXE dump \"C:\\Program Files\\Sample Tools\\REMOVER.EXE\""});
  dump->callback([&cl, dump] {
    std::vector<std::string> words = Words({&cl.w1, &cl.w2}), rest;
    std::string dir;
    if (cl.machines && words.size() == 1 && cl.machine.empty() && !LooksLikeWindowsPath(words[0])) {
      cl.status = DumpCommand(words[0], "", cl.dumpCodepage);  // a host file: no machine
      return;
    }
    if (!Take(cl, dump, words, words.size() == 2, 1, 1, {"EXE"}, &dir, &rest)) return;
    cl.status = DumpCommand(rest[0], dir, cl.dumpCodepage);
  });

  CLI::App* install = app.add_subcommand("install", "install a product from its manifest, uninstaller included");
  MachineWords(cl, install);
  install->add_option("MANIFEST", Second(cl),
                      m ? "host path of the product's manifest (JSON)" : "path of the product's manifest (JSON)");
  install
      ->add_option("--install-folder", cl.installFolder,
                   "the folder to install into, as the installer's user chose it (default: the manifest's)")
      ->type_name("FOLDER");
  if (m)
    Examples(install,
             {"tidalix install samples/sample-product/manifest.json --machine /tmp/m",
              "tidalix install samples/sample-product/manifest.json --install-folder 'D:\\Tools' --machine /tmp/m"});
  else
    Examples(install, {"TIDALIX.EXE install samples\\sample-product\\manifest.json",
                       "TIDALIX.EXE install manifest.json --install-folder \"D:\\Sample Tools\""});
  install->callback([&cl, install] {
    std::vector<std::string> words = Words({&cl.w1, &cl.w2}), rest;
    std::string dir;
    if (!Take(cl, install, words, words.size() == 2, 1, 1, {"MANIFEST"}, &dir, &rest)) return;
    cl.status = InstallCommand(rest[0], dir, cl.installFolder);
  });

  // `help` is answered before the command line is parsed: its words name a command, never run one.
  CLI::App* help = app.add_subcommand("help", m ? "the help of a command (such as: help machine create), or of tidalix"
                                                : "the help of a command (such as: help install), or of tidalix");
  help->add_flag("--man", cl.manual, "the manual page (roff) instead");
  if (m) Examples(help, {"tidalix help install", "tidalix help machine create", "tidalix help --man | man -l -"});
  else Examples(help, {"TIDALIX.EXE help install"});
  // The version, one way or another, from the one place the build sets it.
  std::string version = std::string("tidalix ") + Version();
  app.set_version_flag("-V,--version", version, "print the version and exit");
  CLI::App* versionCmd = app.add_subcommand("version", "the version of tidalix (as -V and --version print it)");
  versionCmd->callback([version] { std::printf("%s\n", version.c_str()); });
  if (m) {
    CLI::App* completion = app.add_subcommand("completion", "a completion script for the shell");
    Choice(completion->add_option("SHELL", cl.shell, "the shell: bash, zsh or fish")->required(),
           {"bash", "zsh", "fish"});
    Examples(completion, {"source <(tidalix completion bash)",
                          "tidalix completion fish > ~/.config/fish/completions/tidalix.fish"});
    completion->callback([&app, &cl] {
      std::string script = cl.shell == "zsh"    ? ZshCompletion(app)
                           : cl.shell == "fish" ? FishCompletion(app)
                                                : BashCompletion(app);
      std::fputs(script.c_str(), stdout);
    });
  }
}

int RunCommandLine(CLI::App& app, CommandLine& cl, int argc, char** argv) {
  CLI::App* help = app.get_subcommand("help");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(app.help().c_str(), stderr);
    return kExitUsage;
  }
  if (args[0] == "help") {
    std::vector<std::string> words(args.begin() + 1, args.end());
    if (words.size() == 1 && words[0] == "--man") {
      std::fputs(ManualPage(app).c_str(), stdout);
      return kExitOk;
    }
    std::string text, error;
    if (!HelpFor(app, words, &text, &error)) return Usage(help, error);
    std::fputs(text.c_str(), stdout);
    return kExitOk;
  }
  std::string unknown = UnknownWord(app, args);
  if (!unknown.empty()) {
    std::fprintf(stderr, "%s\n", unknown.c_str());
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // The deepest command that was reached names the message.
    CLI::App* at = &app;
    for (std::vector<CLI::App*> sub = at->get_subcommands(); !sub.empty(); sub = at->get_subcommands()) at = sub[0];
    if (at == &app) {
      std::fprintf(stderr, "tidalix: %s (see tidalix help)\n", e.what());
      return kExitUsage;
    }
    return Usage(at, e.what());
  }
  return cl.status;
}

}  // namespace tidalix
