// SPDX-License-Identifier: MIT
// The command interpreter of a machine: runs batch files with the built-in commands a batch of
// the program needs (echo, rem, cls, goto and labels, if [not] exist / errorlevel, del, rmdir /
// rd), in the NT form (CMD.EXE) or the 95 form (COMMAND.COM) of its messages. File operations
// go through the stand-in (DeleteFileA, RemoveDirectoryA, GetFileAttributesA), so a file in use
// is refused as Windows refuses it.
#pragma once

#include <string>
#include <vector>

namespace cmd {

struct Session {
  bool nt = true;  // the message forms of CMD.EXE, else COMMAND.COM
  bool echo = true;
  int errorLevel = 0;
  std::vector<std::string> args;  // %0 (the batch file) to %9
  std::string out;                // what the commands wrote to standard output
  std::string err;                // ... and to standard error
  bool passThrough = false;       // write out/err to the host's 1 and 2 as they come instead
};

// Runs a batch text line by line; returns the error level at its end.
int RunBatchText(const std::string& text, Session* session);

// Reads the batch file (a Windows path of the machine) and runs it. A missing file prints the
// interpreter's message and returns 1.
int RunBatchFile(const std::string& windowsPath, Session* session);

// Runs one command line as the interpreter's /C argument does.
int RunCommandLine(const std::string& line, Session* session);

}  // namespace cmd
