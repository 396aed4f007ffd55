// SPDX-License-Identifier: MIT
// Test support: a temporary folder and a temporary machine that the test process uses as its
// own, each gone when its object goes, and running the built programs (remover, tidalix, cmd) as
// processes of a machine.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/machine.h"

namespace platform::testing {

// A fresh empty host folder below TMPDIR (else /tmp), named after `purpose`, removed with all it
// holds when the object goes, folders whose write bit a test took away included.
class TempFolder {
 public:
  // Below `base` when given, else below TMPDIR (or /tmp).
  explicit TempFolder(const std::string& purpose = "test", const std::string& base = "");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& dir() const { return dir_; }
  // Host path of `rel` below the folder.
  std::string Path(const std::string& rel) const;
  // Writes a file below the folder (creating its folders) and gives its host path.
  std::string Write(const std::string& rel, const std::string& content) const;

 private:
  std::string dir_;
};

// A fresh machine in a temporary folder, made the machine of this process, with the current
// directory at C:\ and the host-call table reset. Removed again when the test ends.
class TempMachine {
 public:
  explicit TempMachine(MachineOptions options = {});
  ~TempMachine();
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  const std::string& root() const { return root_; }
  // Host path of a Windows path of this machine (components taken as they stand, no matching).
  std::string Host(const std::string& windowsPath) const;
  // Writes a file (creating its folders) / reads it / tells whether it exists, by Windows path.
  void Write(const std::string& windowsPath, const std::string& content) const;
  std::string Read(const std::string& windowsPath) const;
  bool Exists(const std::string& windowsPath) const;
  void MakeFolder(const std::string& windowsPath) const;

 private:
  TempFolder base_{"machine"};
  std::string root_;
};

// Folder of the built binaries (TIDALIX_BIN, set by ctest; else the bin folder of this build).
std::string BinDir();
// Folder of the source tree (TIDALIX_SOURCE when set, else the tree this build was made from).
std::string SourceDir();

struct RunResult {
  int status = -1;  // exit status (0-255), or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs a host program with extra environment (a value of "\x01unset" removes the variable) and
// the given standard input, without a controlling terminal; waits for it.
RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
              const std::string& input = "");

// Reads a transcript file: one JSON object per line, returned as the raw lines.
std::vector<std::string> ReadLines(const std::string& hostPath);

// Asks `done` every 5 ms until it answers true (returns true) or `seconds` have passed (returns
// false): for waiting on what another process does, without a fixed sleep.
bool WaitUntil(const std::function<bool()>& done, int seconds = 30);

// Another terminal and another process of the user's, which no program of the machine may reach;
// both go when this does.
class UserNeighbours {
 public:
  UserNeighbours();
  ~UserNeighbours();
  UserNeighbours(const UserNeighbours&) = delete;
  UserNeighbours& operator=(const UserNeighbours&) = delete;

  bool ok() const { return master_ >= 0 && process_ > 0; }  // false when either could not be made
  const std::string& terminal() const { return terminal_; }
  int process() const { return process_; }
  bool TerminalWritten() const;  // whether anything arrived on the terminal
  bool ProcessAlive() const;

 private:
  int master_ = -1, slave_ = -1;
  std::string terminal_;
  int process_ = -1;
};

}  // namespace platform::testing
