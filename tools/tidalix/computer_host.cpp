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
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/advapi32/regtext.h"
#include "platform/core/codepage.h"
#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "platform/core/sandbox.h"
#include "platform/kernel32/attributes.h"
#include "platform/kernel32/file_io.h"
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

namespace {

// A folder sources are found beneath (a manifest's folder, {bin}): its path as the caller gave it,
// that path made canonical, its identity and a descriptor of it. A manifest names thousands of
// sources in one folder; for each, one look at the path tells whether it still names the same
// folder, and the source is then walked by the kernel from the descriptor, beneath it and
// through no link, instead of the path being made canonical again (a failing readlink for every
// component of it) and opened anew.
struct SourceFolder {
  std::string given, canonical;
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
};

// The few folders of this process's sources, most recently used first, kept open while they are
// kept: a tool's run names a manifest's folder and {bin}, rarely more.
std::vector<SourceFolder>& SourceFolders() {
  static std::vector<SourceFolder> folders;
  return folders;
}

constexpr size_t kSourceFoldersKept = 4;

// The folder that `base` names now, made canonical the first time it is seen there; nullptr when
// it cannot be opened or made canonical. The descriptor held keeps the folder's number from being
// given to another, so the same identity at the path is the same folder.
const SourceFolder* SourceFolderOf(const std::string& base) {
  std::vector<SourceFolder>& folders = SourceFolders();
  struct stat now;
  if (stat(base.c_str(), &now) != 0) return nullptr;
  for (size_t i = 0; i < folders.size(); ++i)
    if (folders[i].given == base && folders[i].dev == now.st_dev && folders[i].ino == now.st_ino) {
      if (i != 0) std::swap(folders[0], folders[i]);
      return &folders[0];
    }
  int dir = platform::HostOpenAt(AT_FDCWD, base.c_str(), O_PATH | O_DIRECTORY);
  if (dir < 0) return nullptr;
  struct stat st;
  char* real = fstat(dir, &st) == 0 ? realpath(base.c_str(), nullptr) : nullptr;
  if (real == nullptr) {
    close(dir);
    return nullptr;
  }
  SourceFolder f{base, real, st.st_dev, st.st_ino, dir};
  std::free(real);
  for (size_t i = 0; i < folders.size(); ++i)
    if (folders[i].given == base) {  // the folder that was there before
      close(folders[i].fd);
      folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  if (folders.size() == kSourceFoldersKept) {
    close(folders.back().fd);
    folders.pop_back();
  }
  folders.insert(folders.begin(), std::move(f));
  return &folders[0];
}

// The kernel's walk of `rest` from a source folder: beneath it, through no link.
int OpenBeneathSource(const SourceFolder& folder, const char* rest, int flags) {
  return platform::HostOpenAt2(folder.fd, rest, flags, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
}

}  // namespace

bool SourceBeneath(const std::string& base, const std::string& rest, std::string* out, std::string* error) {
  const SourceFolder* folder = SourceFolderOf(base);
  if (folder == nullptr) {
    *out = base + "/" + rest;
    return true;
  }
  const std::string& canonical = folder->canonical;
  int fd = OpenBeneathSource(*folder, rest.c_str(), O_PATH);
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
        if (fstatat(folder->fd, at.c_str() + canonical.size() + 1, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
          break;
      }
      start = end + 1;
    }
    return Fail(error, at + " is a symbolic link; a source is read only from files below the manifest's folder, "
                            "never through a link");
  }
  *out = canonical + "/" + rest;
  return true;
}

namespace {

// Opens a source as SourceBeneath named it: below a source folder of this process, walked from
// that folder's descriptor, beneath it and through no link, so that the file is still below the
// folder when it is read; any other path walked whole, through no link.
int OpenSource(const std::string& hostPath) {
  for (const SourceFolder& f : SourceFolders()) {
    const std::string& c = f.canonical;
    if (hostPath.size() > c.size() + 1 && hostPath.compare(0, c.size(), c) == 0 && hostPath[c.size()] == '/')
      return OpenBeneathSource(f, hostPath.c_str() + c.size() + 1, O_RDONLY);
  }
  return OpenWithoutLinks(hostPath, O_RDONLY);
}

}  // namespace

bool ReadSourceFile(const std::string& hostPath, std::string* out, std::string* error) {
  int fd = OpenSource(hostPath);
  if (fd < 0) return Fail(error, hostPath + ": cannot be read (" + std::strerror(errno) + ")");
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(error, hostPath + ": is not a regular file");
  }
  out->clear();
  // Read to its end, whatever size the file had a moment ago: a file that grows is read whole.
  out->reserve(static_cast<size_t>(st.st_size));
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

uint64_t FileBytes(const std::string& windowsPath) {
  platform::ResolvedPath r;
  if (platform::ResolvePath(windowsPath.c_str(), &r) != 0 || !r.exists || r.isDirectory || r.isLink) return 0;
  if (platform::ReadStoredAttributes(r.host, false) & platform::kDeletePending) return 0;
  return r.size;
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

bool MarkWrittenOpen(void* file, const std::string& windowsPath, bool executable, std::string* error) {
  platform::FileObject* f = platform::UseHandleAs<platform::FileObject>(file, platform::HandleKind::File);
  if (f == nullptr) return Fail(error, windowsPath + ": cannot be written (" + ErrorText(ERROR_INVALID_HANDLE) + ")");
  if (platform::HostFChmod(f->fd(), executable ? 0755 : 0644) != 0)
    return Fail(error, windowsPath + ": cannot be written (" + std::strerror(errno) + ")");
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
