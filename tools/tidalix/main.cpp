// The tidalix command: machines, running their programs, the registry, packing, dumping and
// installing. Each subcommand is a function of commands.h; this file only reads the command line.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "tools/tidalix/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"tidalix: machines that play a Windows computer, and the uninstaller's tools"};
  app.require_subcommand(1);
  int status = 0;

  CLI::App* machine = app.add_subcommand("machine", "create or restart a machine");
  machine->require_subcommand(1);
  std::string dir, platformName = "nt";
  unsigned codepage = 1252;
  bool noShort = false;
  CLI::App* create = machine->add_subcommand("create", "a new machine");
  create->add_option("MACHINE", dir, "folder of the new machine")->required();
  create->add_option("--platform", platformName, "nt or 95")->check(CLI::IsMember({"nt", "95"}));
  create->add_option("--codepage", codepage, "ANSI code page of the texts");
  create->add_flag("--no-short-names", noShort, "no 8.3 names");
  create->callback([&] { status = tidalix::MachineCreateCommand(dir, platformName, codepage, noShort); });
  CLI::App* reboot = machine->add_subcommand("reboot", "what a restart does");
  reboot->add_option("MACHINE", dir)->required();
  reboot->callback([&] { status = tidalix::MachineRebootCommand(dir); });

  std::string program, path, file, key, name, manifest, exe;
  CLI::App* run = app.add_subcommand("run", "run a program of the machine by its Windows path");
  run->add_option("MACHINE", dir)->required();
  run->add_option("PROGRAM", program)->required();
  run->prefix_command();  // everything after the program is its own, in its order
  run->footer("ARGS: everything after PROGRAM is handed to the program as it stands");
  run->callback([&] { status = tidalix::RunCommand(dir, program, run->remaining()); });

  CLI::App* hold = app.add_subcommand("hold", "keep a file in use until standard input closes");
  hold->add_option("MACHINE", dir)->required();
  hold->add_option("PATH", path)->required();
  hold->callback([&] { status = tidalix::HoldCommand(dir, path); });

  CLI::App* reg = app.add_subcommand("reg", "the machine's registry as REGEDIT4 text");
  reg->require_subcommand(1);
  CLI::App* import = reg->add_subcommand("import", "import a .reg file");
  import->add_option("MACHINE", dir)->required();
  import->add_option("FILE", file)->required();
  import->callback([&] { status = tidalix::RegImportCommand(dir, file); });
  CLI::App* exportCmd = reg->add_subcommand("export", "export the registry, or one key");
  exportCmd->add_option("MACHINE", dir)->required();
  exportCmd->add_option("KEY", key);
  exportCmd->callback([&] { status = tidalix::RegExportCommand(dir, key); });
  CLI::App* protect = reg->add_subcommand("protect", "the key refuses anything beyond reading");
  protect->add_option("MACHINE", dir)->required();
  protect->add_option("KEY", key)->required();
  protect->callback([&] { status = tidalix::RegProtectCommand(dir, key); });

  CLI::App* programs = app.add_subcommand("programs", "the installed products");
  programs->add_option("MACHINE", dir)->required();
  programs->callback([&] { status = tidalix::ProgramsCommand(dir); });
  bool silent = false;
  CLI::App* uninstall = app.add_subcommand("uninstall", "run a product's UninstallString");
  uninstall->add_option("MACHINE", dir)->required();
  uninstall->add_option("NAME", name)->required();
  uninstall->add_flag("--silent", silent, "add the X switch");
  uninstall->callback([&] { status = tidalix::UninstallCommand(dir, name, silent); });

  tidalix::PackOptions pack;
  unsigned packCodepage = 0;
  CLI::App* packCmd = app.add_subcommand("pack", "the uninstaller with its data block, written into a machine");
  packCmd->add_option("MANIFEST", manifest)->required();
  packCmd->add_option("--out", pack.out, "Windows path of the uninstaller")->required();
  packCmd->add_option("--machine", dir)->required();
  packCmd->add_option("--template", pack.templatePath, "the uninstaller without a block (default: remover)");
  packCmd->add_option("--codepage", packCodepage, "code page of the texts (default: the machine's)");
  packCmd->add_flag("--keep-order", pack.keepOrder, "files in manifest order, no folder entries");
  packCmd->callback([&] {
    pack.codepage = packCodepage;
    status = tidalix::PackCommand(manifest, dir, pack);
  });

  unsigned dumpCodepage = 0;
  CLI::App* dump = app.add_subcommand("dump", "the data block of an uninstaller, readable");
  dump->add_option("EXE", exe, "host path (with --machine: a Windows path)")->required();
  dump->add_option("--machine", dir);
  dump->add_option("--codepage", dumpCodepage, "code page of the texts (default: the machine's, else 1252)");
  dump->callback([&] { status = tidalix::DumpCommand(exe, dir, dumpCodepage); });

  CLI::App* install = app.add_subcommand("install", "install a product from its manifest");
  install->add_option("MANIFEST", manifest)->required();
  install->add_option("--machine", dir)->required();
  install->callback([&] { status = tidalix::InstallCommand(manifest, dir); });

  CLI11_PARSE(app, argc, argv);
  return status;
}
