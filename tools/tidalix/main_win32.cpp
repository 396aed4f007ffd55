// SPDX-License-Identifier: MIT
// TIDALIX.EXE: the tidalix command of the Windows build. It works on the computer it runs on, so
// it takes the commands that name no machine (product_cli.cpp). Its arguments come in the
// system's ANSI code page; they are read as UTF-8, as the host build reads its own.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "tools/tidalix/cli.h"
#include "tools/tidalix/computer.h"

using namespace tidalix;

int main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) words.push_back(ToUtf8(argv[i], MachineCodepage()));
  std::vector<char*> utf8;
  for (std::string& w : words) utf8.push_back(w.data());
  utf8.push_back(nullptr);

  CLI::App app;
  DescribeComputerTool(app);
  CommandLine cl;
  cl.machines = false;
  AddProductCommands(app, cl);
  return RunCommandLine(app, cl, argc, utf8.data());
}
