// SPDX-License-Identifier: MIT
// The computer of the host build: a machine folder played by the stand-in (see computer.h). Its
// files are found through the path resolver, so nothing outside the machine folder is reached and
// no host link is followed, and made through the stand-in's Win32 calls (computer_files.cpp);
// texts are converted with the stand-in's code pages, programs started in the machine's sandbox.
#include "tools/tidalix/computer.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/advapi32/regtext.h"
#include "platform/core/codepage.h"
#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "platform/core/sandbox.h"
#include "platform/regsvr/regsvr.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/uninstall_log.h"
#include "windows.h"

namespace tidalix {

const char kHostSeparators[] = "/";

namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

}  // namespace

bool OpenMachine(const std::string& dir, std::string* error) {
  std::string why;
  if (!platform::UseMachine(dir, &why)) return Fail(error, dir + ": not a machine (" + why + ")");
  // Every command reads or writes the registry: one that cannot be opened is said at once, not
  // taken for an empty one.
  why = platform::RegistryProblem();
  if (!why.empty()) return Fail(error, why);
  return true;
}

std::string ToolBinDir() {
  std::string self = platform::HostExecutablePath();
  return self.substr(0, self.rfind('/'));
}

std::string DefaultTemplatePath() { return ToolBinDir() + "/remover"; }

bool CheckHostFile(const std::string& hostPath, std::string* error) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0)
    return Fail(error, hostPath + ": cannot be read (" + std::strerror(errno) + ")");
  if (S_ISDIR(st.st_mode)) return Fail(error, hostPath + ": is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return Fail(error, hostPath + ": is not a regular file");
  if (access(hostPath.c_str(), R_OK) != 0)
    return Fail(error, hostPath + ": cannot be read (" + std::strerror(errno) + ")");
  return true;
}

bool ReadHostFile(const std::string& hostPath, std::string* out, std::string* error) {
  if (!CheckHostFile(hostPath, error)) return false;
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return Fail(error, hostPath + ": cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

namespace {

// Opens a host path that holds no link, refusing any (ELOOP) rather than following it.
int OpenWithoutLinks(const std::string& hostPath, int flags) {
  return platform::HostOpenAt2(AT_FDCWD, hostPath.c_str(), flags, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
}

}  // namespace

bool SourceBeneath(const std::string& base, const std::string& rest, std::string* out, std::string* error) {
  int dir = platform::HostOpenAt(AT_FDCWD, base.c_str(), O_PATH | O_DIRECTORY);
  char* real = dir < 0 ? nullptr : realpath(base.c_str(), nullptr);
  if (real == nullptr) {
    if (dir >= 0) close(dir);
    *out = base + "/" + rest;
    return true;
  }
  std::string canonical = real;
  std::free(real);
  int fd =
      platform::HostOpenAt2(dir, rest.c_str(), O_PATH, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
  int e = errno;
  if (fd >= 0) close(fd);
  if (fd < 0 && (e == ELOOP || e == EXDEV)) {
    // Which component is the link, said as the host path it has.
    std::string at = canonical;
    for (size_t start = 0; start < rest.size();) {
      size_t slash = rest.find('/', start);
      size_t end = slash == std::string::npos ? rest.size() : slash;
      if (end > start) {
        at += "/" + rest.substr(start, end - start);
        struct stat st;
        if (fstatat(dir, at.c_str() + canonical.size() + 1, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
          break;
      }
      start = end + 1;
    }
    close(dir);
    return Fail(error, at + " is a symbolic link; a source is read only from files below the manifest's folder, "
                            "never through a link");
  }
  close(dir);
  *out = canonical + "/" + rest;
  return true;
}

bool ReadSourceFile(const std::string& hostPath, std::string* out, std::string* error) {
  int fd = OpenWithoutLinks(hostPath, O_RDONLY);
  if (fd < 0) return Fail(error, hostPath + ": cannot be read (" + std::strerror(errno) + ")");
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(error, hostPath + ": is not a regular file");
  }
  out->clear();
  char buffer[65536];
  ssize_t n;
  while ((n = platform::HostRead(fd, buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
  int e = errno;
  close(fd);
  if (n < 0) return Fail(error, hostPath + ": cannot be read (" + std::strerror(e) + ")");
  return true;
}

Placeholders MachinePlaceholders() {
  Placeholders p;
  const platform::MachineConfig* m = platform::CurrentMachine();
  if (!m) return p;
  p["Windows"] = m->windows;
  p["System"] = m->system;
  p["ProgramFiles"] = "C:\\Program Files";
  std::string v;
  if (RegGetString(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", &v) && !v.empty())
    p["ProgramFiles"] = v;
  p["CommonFiles"] = p["ProgramFiles"] + "\\Common Files";
  if (RegGetString(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir", &v) && !v.empty())
    p["CommonFiles"] = v;
  // The Shell Folders values; the folders for all users are the machine's ("Common ..."). A
  // machine made before a folder was known has a fresh machine's path for it.
  const std::pair<const char*, const char*> kShell[] = {{"Desktop", "Desktop"},
                                                        {"Programs", "Programs"},
                                                        {"Fonts", "Fonts"},
                                                        {"StartMenu", "Start Menu"},
                                                        {"Startup", "Startup"},
                                                        {"AppData", "AppData"},
                                                        {"LocalAppData", "Local AppData"},
                                                        {"CommonDesktop", "Common Desktop"},
                                                        {"CommonPrograms", "Common Programs"},
                                                        {"CommonStartMenu", "Common Start Menu"}};
  std::vector<platform::ShellFolder> defaults = platform::DefaultShellFolders(*m, "User");
  for (const auto& [placeholder, value] : kShell) {
    bool common = std::strncmp(value, "Common ", 7) == 0;
    if (RegGetString(common ? kHKLM : kHKCU, kShellFoldersKey, value, &v) && !v.empty()) {
      p[placeholder] = v;
      continue;
    }
    for (const platform::ShellFolder& f : defaults)
      if (std::strcmp(f.valueName, value) == 0) p[placeholder] = f.path;
  }
  // The manifest's texts the placeholders stand in are UTF-8; the machine's folders are in its
  // code page.
  for (auto& [name, value] : p) value = ToUtf8(value, m->codepage);
  p["bin"] = ToolBinDir();
  return p;
}

bool KnownCodepage(unsigned codepage) { return !platform::IconvName(codepage).empty(); }

bool ToAnsi(const std::string& utf8, unsigned codepage, std::string* out) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) {
    *out = utf8;
    return true;
  }
  return platform::Utf8ToAnsi(utf8, codepage, out);
}

std::string ToUtf8(const std::string& ansi, unsigned codepage) {
  bool ascii = true;
  for (unsigned char c : ansi) ascii = ascii && c < 0x80;
  return ascii ? ansi : platform::AnsiToUtf8(ansi, codepage);
}

bool LookUp(const std::string& windowsPath, MachineFile* out, std::string* error) {
  platform::ResolvedPath r;
  DWORD code = platform::ResolvePath(windowsPath.c_str(), &r);
  if (code != 0) return Fail(error, windowsPath + ": " + ErrorText(code));
  if (r.isLink) return Fail(error, windowsPath + ": is a host link, which the machine never follows");
  out->exists = r.exists;
  out->isDirectory = r.isDirectory;
  out->host = r.host;
  out->windows = r.windows;
  return true;
}

bool MarkWritten(const MachineFile& file, bool executable, std::string* error) {
  // Through a descriptor of the file itself, so that no link put in its place is followed.
  int fd = OpenWithoutLinks(file.host, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Fail(error, file.windows + ": cannot be written (" + std::strerror(errno) + ")");
  // A file written ends as a new one of its kind would, whatever mode it had.
  int rc = platform::HostFChmod(fd, executable ? 0755 : 0644);
  int e = errno;
  close(fd);
  if (rc != 0) return Fail(error, file.windows + ": cannot be written (" + std::strerror(e) + ")");
  return true;
}

bool WriteShortcut(const std::string& windowsPath, const std::string& target, std::string* error) {
  // The machine's texts are in its code page, the shortcut's too.
  std::string ansi;
  if (!ToAnsi(target, MachineCodepage(), &ansi))
    return Fail(error, windowsPath + ": the machine's code page cannot represent the target \"" + target + "\"");
  return WriteMachineFile(windowsPath, "[Shortcut]\r\nTarget=" + ansi + "\r\n", false, error);
}

unsigned MachineCodepage() {
  const platform::MachineConfig* m = platform::CurrentMachine();
  return m ? m->codepage : 1252;
}

unsigned HostFileCodepage() { return 1252; }

bool MachineIsNT() {
  const platform::MachineConfig* m = platform::CurrentMachine();
  return !m || m->nt;
}

bool NormalizeWindowsPath(const std::string& path, std::string* out) {
  return platform::NormalizePath(path.c_str(), out) == 0;
}

ServerOutcome CallServer(const std::string& windowsPath, bool unregister, std::string* why) {
  const platform::MachineConfig* m = platform::CurrentMachine();
  std::string program = m->system + "\\REGSVR32.EXE", entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  MachineFile found;
  if (!LookUp(program, &found, nullptr) || !found.exists || found.isDirectory) {
    *why = ToUtf8(program, m->codepage) +
           " is not there to register the server with (a machine made by this version of tidalix has it)";
    return kServerNotLoaded;
  }
  std::string line = "\"" + program + "\" /s " + (unregister ? "/u " : "") + "\"" + windowsPath + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    *why = "REGSVR32.EXE cannot be started (" + ErrorText(static_cast<long>(GetLastError())) + ")";
    return kServerNotLoaded;
  }
  DWORD code = STILL_ACTIVE;
  WaitForSingleObject(started.hProcess, INFINITE);
  bool answered = GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  if (answered && code == regsvr::kDone) return kServerDone;
  if (answered && code == regsvr::kNoEntry) {
    *why = "the library has no " + entry;
    return kServerNoEntry;
  }
  if (answered && (code & regsvr::kNotLoadedMask) == regsvr::kNotLoaded) {
    long error = static_cast<long>(code & ~regsvr::kNotLoadedMask);
    *why = error == ERROR_BAD_EXE_FORMAT ? "it is not a library of this machine (" + ErrorText(error) + ")"
                                         : "LoadLibraryA failed (" + ErrorText(error) + ")";
    return kServerNotLoaded;
  }
  if (answered && (code & 0x80000000u) != 0 && code != 0xC000013Au) {
    *why = entry + " answered " + hex;
    return kServerFailed;
  }
  *why = "REGSVR32.EXE ended without an answer from " + entry + " (exit code " + hex + ")";
  return kServerFailed;
}

namespace {

// The program of the machine at `program`, or a message naming `command` and false.
bool FindProgram(const std::string& program, const char* command, MachineFile* f) {
  std::string error;
  if (!LookUp(program, f, &error)) {
    std::fprintf(stderr, "tidalix %s: %s\n", command, error.c_str());
    return false;
  }
  if (!f->exists || f->isDirectory) {
    std::fprintf(stderr, "tidalix %s: %s: no such program in the machine\n", command,
                 ToUtf8(program, MachineCodepage()).c_str());
    return false;
  }
  return true;
}

// The sandbox the program will run in (a ruleset descriptor), -1 when it runs unconfined, or -2
// (with a message naming `command`) when the kernel cannot confine it and nobody allowed that.
int SandboxFor(const std::string& program, const char* command) {
  std::string why;
  int fd = platform::PrepareSandbox({ToolBinDir()}, &why);
  if (fd >= 0) return fd;
  std::string name = ToUtf8(program, MachineCodepage());
  if (!platform::UnconfinedAllowed()) {
    std::fprintf(stderr,
                 "tidalix %s: %s is not started: the machine cannot be made a sandbox here, since %s; set %s=1 to "
                 "run it anyway, with all your rights on this computer\n",
                 command, name.c_str(), why.c_str(), platform::kUnconfinedVariable);
    return -2;
  }
  std::fprintf(stderr,
               "tidalix %s: warning: %s runs unconfined, with all your rights on this computer (%s=1), since %s\n",
               command, name.c_str(), platform::kUnconfinedVariable, why.c_str());
  return -1;
}

// Starts the program in this process, confined by `sandbox` unless it is -1, with the machine
// named in its environment and none of the user's other variables; returns only when it cannot
// be started.
void StartHere(MachineFile* f, const std::vector<std::string>& args, const std::string& program, const char* command,
               int sandbox) {
  if (sandbox >= 0) {
    if (int e = platform::EnterSandbox(sandbox)) {
      std::fprintf(stderr, "tidalix %s: %s cannot be confined to the machine (%s)\n", command,
                   ToUtf8(program, MachineCodepage()).c_str(), std::strerror(e));
      return;
    }
  }
  setenv("TIDALIX_MACHINE", platform::CurrentMachine()->root.c_str(), 1);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.push_back(f->host.data());
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = platform::MachineEnvironment(environ);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(f->host.c_str(), argv.data(), envp.data());
  std::fprintf(stderr, "tidalix %s: %s cannot be started (%s)\n", command, ToUtf8(program, MachineCodepage()).c_str(),
               std::strerror(errno));
}

}  // namespace

int ExecProgram(const std::string& program, const std::vector<std::string>& args, const char* command) {
  MachineFile f;
  if (!FindProgram(program, command, &f)) return 1;
  int sandbox = SandboxFor(program, command);
  if (sandbox == -2) return 1;
  std::fflush(nullptr);
  StartHere(&f, args, program, command, sandbox);
  return 1;
}

int RunProgramLogged(const std::string& program, const std::vector<std::string>& args, const char* command,
                     std::vector<std::string>* log) {
  MachineFile f;
  if (!FindProgram(program, command, &f)) return 1;
  const platform::MachineConfig* m = platform::CurrentMachine();
  int sandbox = SandboxFor(program, command);
  if (sandbox == -2) return 1;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    if (sandbox >= 0) close(sandbox);
    std::fprintf(stderr, "tidalix %s: %s cannot be started (%s)\n", command, ToUtf8(program, MachineCodepage()).c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (pid == 0) {
    StartHere(&f, args, program, command, sandbox);
    _exit(127);
  }
  if (sandbox >= 0) close(sandbox);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  // The program logs under its file name as the machine has it on disk.
  std::string name = f.windows.substr(f.windows.find_last_of('\\') + 1);
  std::ifstream in(m->root + "/log/" + name + ".jsonl");
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  *log = ProcessLines(all, static_cast<long>(pid));
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace tidalix
