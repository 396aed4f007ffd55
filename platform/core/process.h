// SPDX-License-Identifier: MIT
// What the stand-in keeps per process: the current directory, the executable's Windows path,
// and the command line. Each host process of a machine is one Windows process.
#pragma once

#include <string>

namespace platform {

// The process's current directory as an absolute Windows path ("C:\Dir", a root keeps "C:\").
// Starts as TIDALIX_CWD (a parent started this process), else the host working directory when it
// lies on a drive of the machine, else C:\. While a folder is the current directory of a process
// started as a program of the machine (StartProcess) or set by SetCurrentDirectoryPath, that
// process holds a shared flock on the host folder, which every process of the machine can see.
const std::string& CurrentDirectory();
void SetCurrentDirectoryPath(const std::string& windowsPath);
// SetCurrentDirectoryA's change: the new folder's mark is taken through the host-call table
// before anything changes; 0, or the errno of the host's failure, the current directory and its
// mark then as they were.
int ChangeCurrentDirectory(const std::string& windowsPath);

// The running executable's Windows path, with the case found on disk; "" when it lies outside
// the machine. Tests may set it to stand for an executable of the machine.
const std::string& ModulePath();
void SetModulePath(const std::string& windowsPath);

// The host path of the running executable, or "" when the host cannot tell.
std::string HostExecutablePath();

// The Win32 command line of this process (set by the host entry).
const std::string& CommandLine();
void SetCommandLine(const std::string& line);

}  // namespace platform

namespace platform {

// The Win32 command line of host arguments: joined by single blanks, an argument holding a blank
// put in double quotes.
std::string JoinCommandLine(int argc, char** argv);

// Called by a program's host entry before anything else: records the command line and marks the
// running executable as in use for as long as the process lives.
void StartProcess(const std::string& commandLine);

// Marks the running executable in use (kernel32 holds the lock).
void HoldRunningExecutable();

}  // namespace platform
