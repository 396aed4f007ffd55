// SPDX-License-Identifier: MIT
// The command interpreter's host entry: CMD.EXE on NT, COMMAND.COM on 95, copied into each
// machine. "cmd /c FILE.BAT [ARGS]" (or "cmd FILE.BAT") runs the batch file; "/c" followed by
// anything else runs that one command line. The exit status is the final error level.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cmd/interpreter.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "platform/kernel32/process_log.h"

#include <unistd.h>

int main(int argc, char** argv) {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  if (machine == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "cmd", platform::WhyNoMachine().c_str());
    return 120;
  }
  platform::StartProcess(platform::JoinCommandLine(argc - 1, argv + 1));
  cmd::Session session;
  session.nt = machine->nt;
  session.passThrough = true;
  int first = 1;
  bool single = false;
  if (first < argc && (std::string(argv[first]) == "/c" || std::string(argv[first]) == "/C")) ++first;
  if (first >= argc) return 0;
  std::string target = argv[first];
  platform::ResolvedPath r;
  bool isBatch = target.size() > 4 && (platform::EqualNoCase(target.substr(target.size() - 4), ".bat") ||
                                       platform::EqualNoCase(target.substr(target.size() - 4), ".cmd"));
  if (!isBatch) single = true;
  if (single) {
    std::string line;
    for (int i = first; i < argc; ++i) line += (i > first ? " " : "") + std::string(argv[i]);
    return cmd::RunCommandLine(line, &session);
  }
  for (int i = first; i < argc; ++i) session.args.push_back(argv[i]);
  if (platform::ResolvePath(target.c_str(), &r) == 0 && r.exists)
    platform::RecordProcessEvent(getpid(), "run", r.windows);
  return cmd::RunBatchFile(target, &session);
}
