// SPDX-License-Identifier: MIT
// Per-process state of the stand-in: current directory, module path, command line.
#include "platform/core/process.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/oplog.h"
#include "platform/core/path.h"

namespace platform {
namespace {

bool g_cwdSet = false;
std::string g_cwd;
bool g_moduleSet = false;
std::string g_module;
std::string g_commandLine;
int g_cwdMark = -1;  // the host folder of the current directory, with a shared lock on it

// Every process of the machine holds a shared lock on the host folder of its current directory,
// for as long as it is that; RemoveDirectoryA refuses a folder it cannot lock exclusively.
void MarkCurrentDirectory() {
  int fd = -1;
  std::string host = CurrentMachine() ? WindowsToHost(g_cwd) : "";
  if (!host.empty()) fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0)
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {}
  if (g_cwdMark >= 0) ::close(g_cwdMark);
  g_cwdMark = fd;
}

}  // namespace

const std::string& CurrentDirectory() {
  if (!g_cwdSet) {
    g_cwdSet = true;
    g_cwd = "C:\\";
    if (const char* env = std::getenv("TIDALIX_CWD"); env && *env) {
      g_cwd = env;
    } else if (CurrentMachine()) {
      char buf[PATH_MAX];
      if (getcwd(buf, sizeof buf)) {
        std::string w = HostToWindows(buf);
        if (!w.empty()) g_cwd = w;
      }
    }
  }
  return g_cwd;
}

void SetCurrentDirectoryPath(const std::string& windowsPath) {
  g_cwdSet = true;
  g_cwd = windowsPath;
  MarkCurrentDirectory();
}

int ChangeCurrentDirectory(const std::string& windowsPath) {
  int fd = -1;
  std::string host = CurrentMachine() ? WindowsToHost(windowsPath) : "";
  if (!host.empty()) {
    fd = HostOpenAt(AT_FDCWD, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    // A folder the host will not let us read takes no mark from anyone (RemoveDirectoryA).
    if (fd < 0 && errno != EACCES) return errno;
    if (fd >= 0)
      while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {}
  }
  if (g_cwdMark >= 0) ::close(g_cwdMark);
  g_cwdMark = fd;
  g_cwdSet = true;
  g_cwd = windowsPath;
  return 0;
}

std::string HostExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

const std::string& ModulePath() {
  if (!g_moduleSet) {
    g_moduleSet = true;
    std::string host = HostExecutablePath();
    if (!host.empty()) g_module = HostToWindows(host);
  }
  return g_module;
}

void SetModulePath(const std::string& windowsPath) {
  g_moduleSet = true;
  g_module = windowsPath;
}

const std::string& CommandLine() { return g_commandLine; }
void SetCommandLine(const std::string& line) { g_commandLine = line; }

}  // namespace platform

namespace platform {

std::string JoinCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i) line += ' ';
    std::string a = argv[i];
    if (a.find(' ') != std::string::npos) line += "\"" + a + "\"";
    else line += a;
  }
  return line;
}

void StartProcess(const std::string& commandLine) {
  SetCommandLine(commandLine);
  CurrentDirectory();
  MarkCurrentDirectory();
  HoldRunningExecutable();
  LogRunStart();
}

}  // namespace platform
