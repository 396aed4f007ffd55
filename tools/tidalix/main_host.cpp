// SPDX-License-Identifier: MIT
// The tidalix command: machines, running their programs, the registry, packing, dumping and
// installing. Each subcommand is a function of commands.h; this file only reads the command line.
// Every command finds its machine the same way: --machine, else a first word naming it, else
// TIDALIX_MACHINE (cli.h). The commands TIDALIX.EXE takes as well are product_cli.cpp's.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "tools/tidalix/cli.h"
#include "tools/tidalix/commands.h"

using namespace tidalix;

// Builds the part of the command tree that deals with machines, trials, snapshots, running
// programs and the registry, then has AddProductCommands add the rest and RunCommandLine read the
// arguments. The commands share one CommandLine, which holds the exit status, the --machine text
// and two positional words. Most callbacks pass these through TakeWords, which separates the
// machine from the other words, and then call the function that does the work; try and diff use
// their words directly. The callbacks refer to locals of main, so those must be declared in its
// outer scope and live until RunCommandLine returns.
int main(int argc, char** argv) {
  CLI::App app{"machines that play a Windows computer, and the tools of the table-driven uninstaller"};
  app.name("tidalix");
  app.footer(
      "\nA machine is a folder that plays one Windows computer: machine.ini, registry.db and drive_c/. Every command "
      "takes its machine as --machine MACHINE, as its first word, or from TIDALIX_MACHINE.\n"
      "Run 'tidalix help COMMAND' for a command's options and examples. Exit status: 0 success, 1 failure, 64 a "
      "command line not understood (see the manual page for all).");
  CommandLine cl;
  // References, not copies: the callbacks below and the code that is handed `cl` at the end have
  // to see the same status and words.
  int& status = cl.status;
  std::string& machine = cl.machine;     // --machine of whichever command runs
  std::string &w1 = cl.w1, &w2 = cl.w2;  // the positional words of the command that runs

  CLI::App* machineCmd = app.add_subcommand(
      "machine",
      "machines: create (a new one), reboot (what a restart does), snapshot (its files and registry as text)");
  // One subcommand is required, so "machine" alone is refused by the parser.
  machineCmd->require_subcommand(1);
  std::string platformName = "nt";
  unsigned codepage = 1252;
  bool noShort = false;
  CLI::App* create =
      machineCmd->add_subcommand("create", "a new machine with its Windows, System, shell and Fonts folders");
  create->add_option("MACHINE", w1, "folder of the new machine (empty or not there yet)");
  MachineOption(create, &machine);
  Choice(create->add_option("--platform", platformName, "nt (Windows NT) or 95 (the Windows 95/98 family)"),
         {"nt", "95"});
  CodepageOption(create->add_option("--codepage", codepage, "ANSI code page of the machine's texts (1252)"), false);
  create->add_flag("--no-short-names", noShort, "no 8.3 aliases on the machine's drives");
  std::string language = "en";
  // The accepted values come from the platform, but the help text lists them by hand, here and
  // again for try. A new language has to be added to both texts.
  Choice(create->add_option("--language", language,
                            "the language of the platform's own texts, such as its standard "
                            "buttons: en, de, fr, es, tr or ja (en)"),
         platform::MachineLanguages());
  Examples(create, {"tidalix machine create /tmp/m", "tidalix machine create /tmp/m95 --platform 95 --codepage 1254"});
  create->callback([&] {
    std::string dir;
    std::vector<std::string> rest;
    // The single word is the machine itself, so `need` and `most` are 0 and no names of further
    // words are required. A folder given both as a word and through --machine is refused by
    // TakeWords.
    if (!TakeWords(create, machine, Words({&w1}), true, 0, 0, {}, &dir, &rest, &status)) return;
    status = MachineCreateCommand(dir, platformName, codepage, noShort, language);
  });
  CLI::App* reboot =
      machineCmd->add_subcommand("reboot", "what a restart does: pending deletions and renames, WININIT.INI, fonts");
  reboot->add_option("MACHINE", w1, kMachineHelp);
  MachineOption(reboot, &machine);
  Examples(reboot, {"tidalix machine reboot /tmp/m", "TIDALIX_MACHINE=/tmp/m tidalix machine reboot"});
  reboot->callback([&] {
    std::string dir;
    std::vector<std::string> rest;
    if (!TakeWords(reboot, machine, Words({&w1}), true, 0, 0, {}, &dir, &rest, &status)) return;
    status = MachineRebootCommand(dir);
  });
  // Stays empty without --out, which stands for standard output.
  std::string snapshotOut;
  CLI::App* snapshot =
      machineCmd->add_subcommand("snapshot", "the machine's files and registry as sorted text, for tidalix diff");
  snapshot->add_option("MACHINE", w1, kMachineHelp);
  MachineOption(snapshot, &machine);
  snapshot->add_option("--out", snapshotOut, "write it to this host file (default: standard output)")
      ->type_name("FILE");
  Examples(snapshot, {"tidalix machine snapshot /tmp/m --out before.txt"});
  snapshot->callback([&] {
    std::string dir;
    std::vector<std::string> rest;
    if (!TakeWords(snapshot, machine, Words({&w1}), true, 0, 0, {}, &dir, &rest, &status)) return;
    status = MachineSnapshotCommand(dir, snapshotOut);
  });

  TryOptions tryOptions;
  CLI::App* tryCmd = app.add_subcommand(
      "try", "install a product on a fresh machine, uninstall it, restart, and show what is left behind");
  // The lone positional is the manifest, never a machine, so it can be marked required and CLI11
  // reports its absence; TakeWords is not involved.
  tryCmd->add_option("MANIFEST", w1, "host path of the product's manifest (JSON)")->required();
  // Bound to its own field instead of the shared `machine`: leaving it out is normal here and asks
  // for a fresh machine, where other commands would go on to look for one elsewhere.
  tryCmd->add_option("--machine", tryOptions.machine, "use this machine instead of a fresh temporary one")
      ->type_name("MACHINE");
  Choice(tryCmd->add_option("--platform", tryOptions.platform, "of the fresh machine: nt or 95"), {"nt", "95"});
  CodepageOption(tryCmd->add_option("--codepage", tryOptions.codepage, "of the fresh machine (1252)"), false);
  Choice(tryCmd->add_option("--language", tryOptions.language, "of the fresh machine: en, de, fr, es, tr or ja"),
         platform::MachineLanguages());
  tryCmd
      ->add_option("--answers", tryOptions.answers,
                   "the boxes' answers in turn, as TIDALIX_ANSWERS takes them (default: ENTER for every box)")
      ->type_name("LIST");
  tryCmd
      ->add_option("--allow", tryOptions.allow,
                   "a pattern (* and ?, case of A-Z ignored) of a leftover that is expected; may be repeated")
      ->type_name("PATTERN");
  // The option is kept in a variable because --wine below names it in needs(): --wine changes only
  // the report, so CLI11 refuses it without --html.
  CLI::Option* html =
      tryCmd->add_option("--html", tryOptions.html, "also write a self-contained report there")->type_name("FILE");
  tryCmd
      ->add_flag("--wine", tryOptions.wine,
                 "the report's boxes as the Windows build draws them: the same uninstall on a fresh Wine prefix, "
                 "where wine and the Windows build are there (else the terminal's frames)")
      ->needs(html);
  tryCmd->add_flag("--keep", tryOptions.keep, "keep the fresh machine and say where it is");
  Examples(tryCmd, {"tidalix try samples/sample-product/manifest.json",
                    "tidalix try app.json --platform 95 --answers OK,NO,OK --allow '*\\Fonts] *' --html report.html"});
  // The statuses 3 and 4 are particular to try, so they are spelled out here. footer() overwrites,
  // hence the old text is appended; this has to stay after Examples.
  tryCmd->footer(
      "\nExit status: 0 nothing unexpected is left, 3 something is left that no --allow names, 4 a box "
      "could not be answered, 1 the install or the machine failed.\n" +
      tryCmd->get_footer());
  tryCmd->callback([&] { status = TryCommand(w1, tryOptions); });

  // Each side can be a snapshot file or a machine's folder, so neither word is split off as the
  // machine: "diff before.txt /tmp/m" passes both to DiffCommand in that order. The order matters,
  // as the first is the earlier state.
  CLI::App* diff = app.add_subcommand("diff", "what differs between two snapshots or machines: files, then registry");
  diff->add_option("BEFORE", w1, "a snapshot file (tidalix machine snapshot) or a machine's folder")->required();
  diff->add_option("AFTER", w2, "the same, later")->required();
  Examples(diff, {"tidalix machine snapshot /tmp/m --out before.txt && tidalix install app.json --machine /tmp/m && "
                  "tidalix diff before.txt /tmp/m"});
  diff->callback([&] { status = DiffCommand(w1, w2); });

  CLI::App* run =
      app.add_subcommand("run", "run a program of the machine by its Windows path: [MACHINE] PROGRAM [ARGS...]");
  MachineOption(run, &machine);
  // A --machine placed after the program's path is therefore the program's argument, not an option
  // of run.
  run->prefix_command();  // everything from the first word on is the command's own, in its order
  Examples(run, {"tidalix run /tmp/m 'C:\\Program Files\\Sample Tools\\REMOVER.EXE' /X",
                 "tidalix run --machine /tmp/m 'C:\\Program Files\\Sample Tools\\TOOL.EXE'"});
  run->footer(
      "\nPROGRAM is a Windows path; everything after it is handed to the program as it stands. The exit "
      "status is the program's.\n" +
      run->get_footer());
  run->callback([&] {
    std::vector<std::string> words = run->remaining(), rest;
    std::string dir;
    // Any number of arguments may follow, so the count cannot show whether a machine was named. A
    // first word that is no Windows path is taken as the machine.
    bool first = !words.empty() && !LooksLikeWindowsPath(words[0]);
    // `most` equals the number of words, so no argument is ever surplus; `need` = 1 makes sure
    // that rest[0], the program, exists.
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
    // With two words the first is the machine. With one, that word is the path although CLI11
    // stored it in w1, and the machine comes from --machine or TIDALIX_MACHINE. import and protect
    // below read their words the same way.
    if (!TakeWords(hold, machine, words, words.size() == 2, 1, 1, {"PATH"}, &dir, &rest, &status)) return;
    status = HoldCommand(dir, rest[0]);
  });

  CLI::App* reg = app.add_subcommand("reg", "the machine's registry as REGEDIT4 text");
  reg->require_subcommand(1);
  CLI::App* import =
      reg->add_subcommand("import", "import a .reg file (REGEDIT4); a bad line is named and nothing is imported");
  import->add_option("MACHINE", w1, kMachineHelp);
  import->add_option("FILE", w2, "host path of the .reg file");
  MachineOption(import, &machine);
  // Declared outside the callback because the parser writes it first and the callback reads it
  // afterwards.
  bool importForce = false;
  import->add_flag("--force", importForce,
                   "also write into protected keys (tidalix reg protect), which are refused otherwise");
  Examples(import, {"tidalix reg import /tmp/m keys.reg", "tidalix reg import /tmp/m locked.reg --force"});
  import->callback([&] {
    std::vector<std::string> words = Words({&w1, &w2}), rest;
  std::string dir;
  if (!TakeWords(import, machine, words, words.size() == 2, 1, 1, {"FILE"}, &dir, &rest, &status)) return;
  status = RegImportCommand(dir, rest[0], importForce);
});
CLI::App* exportCmd = reg->add_subcommand("export", "export the registry, or one key, keys and values sorted");
exportCmd->add_option("MACHINE", w1, kMachineHelp);
exportCmd->add_option("KEY", w2, "a key such as 'HKEY_LOCAL_MACHINE\\Software' (default: everything)");
MachineOption(exportCmd, &machine);
Examples(exportCmd,
         {"tidalix reg export /tmp/m", "tidalix reg export /tmp/m 'HKEY_LOCAL_MACHINE\\Software\\Sample Tools'"});
exportCmd->callback([&] {
  std::vector<std::string> words = Words({&w1, &w2}), rest;
  std::string dir;
  // The key may be left out, so one word is ambiguous: "HKEY_LOCAL_MACHINE\Software" starts with
  // HK and is the key, while /tmp/m is the machine and everything is exported. Position 0 in rfind
  // restricts the match to the start of the word.
  bool first = words.size() == 2 || (words.size() == 1 && words[0].rfind("HK", 0) != 0 && words[0].rfind("hk", 0) != 0);
  // No word is required beyond the machine, so `rest` can be empty; the next line checks that
  // before using rest[0].
  if (!TakeWords(exportCmd, machine, words, first, 0, 1, {"KEY"}, &dir, &rest, &status)) return;
  status = RegExportCommand(dir, rest.empty() ? "" : rest[0]);
});
CLI::App* protect = reg->add_subcommand("protect", "the key then refuses to be opened for anything beyond reading");
protect->add_option("MACHINE", w1, kMachineHelp);
protect->add_option("KEY", w2, "the key to protect");
MachineOption(protect, &machine);
Examples(protect,
         {"tidalix reg protect /tmp/m 'HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs'"});
protect->callback([&] {
  std::vector<std::string> words = Words({&w1, &w2}), rest;
  std::string dir;
  if (!TakeWords(protect, machine, words, words.size() == 2, 1, 1, {"KEY"}, &dir, &rest, &status)) return;
  status = RegProtectCommand(dir, rest[0]);
});

// Has to precede RunCommandLine, since a command must be declared before the parser can recognise
// it.
AddProductCommands(app, cl);
return RunCommandLine(app, cl, argc, argv);
}
