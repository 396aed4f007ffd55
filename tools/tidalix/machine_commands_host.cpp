// SPDX-License-Identifier: MIT
// `tidalix machine create` and `tidalix machine reboot`.
#include <cstdio>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/reboot.h"
#include "tools/tidalix/commands.h"
#include "tools/tidalix/machine_access.h"

namespace tidalix {

// Turns the options of machine create into a platform::MachineOptions and has the platform layer
// make the folder, or opens an existing machine and has its restart carried out. Either way a
// failure goes to stderr with status 1, and the result goes to stdout with 0.
int MachineCreateCommand(const std::string& dir, const std::string& platformName, unsigned codepage, bool noShortNames,
                         const std::string& language) {
  platform::MachineOptions o;
  o.language = language;
  // Any name but "95" counts as NT; limiting the names is left to the command line.
  o.nt = platformName != "95";
  o.codepage = codepage;
  o.shortNames = !noShortNames;
  o.binDir = ToolBinDir();
  // Tested before CreateMachine, so an unknown code page starts no folder.
  if (!KnownCodepage(codepage)) {
    std::fprintf(stderr, "tidalix machine create: code page %u is not one the machine knows\n", codepage);
    return 1;
  }
  std::string error;
  if (!platform::CreateMachine(dir, o, &error)) {
    std::fprintf(stderr, "tidalix machine create: %s\n", error.c_str());
    return 1;
  }
  std::printf("created machine %s (%s, code page %u, short names %s, language %s)\n", dir.c_str(), o.nt ? "nt" : "95",
              codepage, o.shortNames ? "yes" : "no", language.c_str());
  return 0;
}

int MachineRebootCommand(const std::string& dir) {
  std::string error, report;
  if (!OpenMachine(dir, &error)) {
    std::fprintf(stderr, "tidalix machine reboot: %s\n", error.c_str());
    return 1;
  }
  // RebootMachine is given no folder: it relies on OpenMachine having succeeded first.
  if (!platform::RebootMachine(&report, &error)) {
    std::fprintf(stderr, "tidalix machine reboot: %s\n", error.c_str());
    return 1;
  }
  // The report names the machine's files in its code page.
  report = ToUtf8(report, MachineCodepage());
  std::fputs(report.empty() ? "restarted: nothing was pending\n" : report.c_str(), stdout);
  // The fallback text ends its own line; only a report can lack the newline.
  if (!report.empty() && report.back() != '\n') std::fputc('\n', stdout);
  return 0;
}

}  // namespace tidalix
