// SPDX-License-Identifier: MIT
// Processes and threads. CreateProcessA starts a host process for a program of the
// machine: a .bat or .cmd file runs in the machine's command interpreter (COMSPEC), any other
// file is executed itself. The child lives in its own session, keeps no descriptor of its parent
// but the standard three (or /dev/null for a hidden start), and outlives the parent. A suspended
// child waits on a pipe before it executes anything; ResumeThread releases it. A child starts
// in the priority class its flags ask for (priority.cpp keeps the priorities). Every child is
// confined to the machine (sandbox.h) before it executes anything.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/oplog.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "platform/core/sandbox.h"
#include "platform/kernel32/child.h"
#include "platform/kernel32/handles.h"
#include "platform/kernel32/priority.h"
#include "platform/kernel32/process_log.h"
#include "windows.h"

extern char** environ;

namespace platform {

DWORD FullExitCode(pid_t pid, DWORD low) {
  DWORD code = low;
  long long value = 0;
  for (const ProcessEvent& e : ProcessEvents(pid)) {
    if (e.what == "create") code = low;
    else if (e.what == "exit" && EventNumber(e, &value) && (value & 0xFF) == low) code = static_cast<DWORD>(value);
  }
  return code;
}

std::shared_ptr<Child> ChildOfProcess(HANDLE h) {
  auto p = FindHandleAs<ProcessObject>(h, HandleKind::Process);
  return p ? p->child : nullptr;
}

std::shared_ptr<Child> ChildOfThread(HANDLE h) {
  auto t = FindHandleAs<ThreadObject>(h, HandleKind::Thread);
  return t ? t->child : nullptr;
}

namespace {

DWORD ErrorForErrno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && EqualNoCase(s.substr(s.size() - n), suffix);
}

// The program token of a command line: up to the closing quote when it opens with one, else up
// to the first blank. `rest` gets what follows it.
std::string FirstToken(const std::string& line, std::string* rest) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::string token;
  if (i < line.size() && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close == std::string::npos) close = line.size();
    token = line.substr(i + 1, close - i - 1);
    i = close == line.size() ? close : close + 1;
  } else {
    size_t end = line.find_first_of(" \t", i);
    if (end == std::string::npos) end = line.size();
    token = line.substr(i, end - i);
    i = end;
  }
  *rest = line.substr(i);
  return token;
}

// Splits the arguments of a command line as the C runtime does: blanks separate, double quotes
// group, 2n backslashes before a quote are n backslashes, 2n+1 are n and a literal quote.
std::vector<std::string> SplitArguments(const std::string& s) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
      if (s[i] == '\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        if (i < s.size() && s[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) arg += '"', ++i;
        } else {
          arg.append(n, '\\');
        }
      } else if (s[i] == '"') {
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') arg += '"', ++i;  // "" inside quotes
        else quoted = !quoted;
        ++i;
      } else {
        arg += s[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

// Finds the program: the name as given (against the current directory), with ".exe" added when
// it has no extension; a bare name is looked for first in the folder of this process's own
// executable, then as given, then in the System and Windows folders. Fills `found` or returns
// the error of the first place looked at.
DWORD FindProgram(const std::string& name, ResolvedPath* found) {
  if (name.empty()) return ERROR_FILE_NOT_FOUND;
  std::vector<std::string> names = {name};
  size_t lastSep = name.find_last_of("\\/:");
  std::string leaf = lastSep == std::string::npos ? name : name.substr(lastSep + 1);
  if (leaf.find('.') == std::string::npos) names.push_back(name + ".exe");
  std::vector<std::string> candidates;
  const std::string& self = ModulePath();
  size_t selfSep = self.find_last_of('\\');
  if (lastSep == std::string::npos && selfSep != std::string::npos)
    for (const std::string& n : names) candidates.push_back(self.substr(0, selfSep + 1) + n);
  candidates.insert(candidates.end(), names.begin(), names.end());
  if (lastSep == std::string::npos) {
    if (const MachineConfig* m = CurrentMachine()) {
      for (const std::string& n : names) candidates.push_back(m->system + "\\" + n);
      for (const std::string& n : names) candidates.push_back(m->windows + "\\" + n);
    }
  }
  DWORD first = 0;
  for (const std::string& c : candidates) {
    if (c.empty()) continue;
    ResolvedPath r;
    DWORD e = ResolvePath(c.c_str(), &r);
    if (e == 0 && r.exists && !r.isDirectory) {
      *found = r;
      return 0;
    }
    if (first == 0) first = e ? e : ERROR_FILE_NOT_FOUND;
  }
  return first;
}

std::string InterpreterPath(const MachineConfig& m) {
  return m.nt ? m.system + "\\CMD.EXE" : m.windows + "\\COMMAND.COM";
}

// The child's environment: the given block (NAME=VALUE\0...\0\0) or this process's, with the
// machine, the current directory and COMSPEC set.
std::vector<std::string> ChildEnvironment(LPVOID block, const MachineConfig& m, const std::string& cwd) {
  std::vector<std::string> env;
  auto own = [](const std::string& entry) {
    for (const char* name : {"TIDALIX_MACHINE=", "TIDALIX_CWD=", "COMSPEC="})
      if (entry.size() >= std::strlen(name) && EqualNoCase(entry.substr(0, std::strlen(name)), name)) return true;
    return false;
  };
  if (block) {
    for (const char* p = static_cast<const char*>(block); *p; p += std::strlen(p) + 1)
      if (!own(p)) env.emplace_back(p);
  } else {
    for (char** e = environ; e && *e; ++e)
      if (!own(*e)) env.emplace_back(*e);
  }
  env.push_back("TIDALIX_MACHINE=" + m.root);
  env.push_back("TIDALIX_CWD=" + cwd);
  env.push_back("COMSPEC=" + InterpreterPath(m));
  return env;
}

// Closes every descriptor of the child but those in `keep` (sorted), without allocating.
void CloseAllBut(const int* keep, int count) {
  int from = 0;
  for (int i = 0; i <= count; ++i) {
    int to = i < count ? keep[i] - 1 : INT_MAX;
    if (to >= from) {
      if (syscall(SYS_close_range, static_cast<unsigned>(from), static_cast<unsigned>(to), 0u) != 0) {
        long max = sysconf(_SC_OPEN_MAX);
        int last = static_cast<int>(std::min<long>(to, max > 0 ? max : 65536));
        for (int fd = from; fd <= last; ++fd) close(fd);
      }
    }
    if (i < count) from = keep[i] + 1;
  }
}

}  // namespace

std::string PriorityLogPath() {
  const MachineConfig* m = CurrentMachine();
  return m ? m->root + "/state/priorities.log" : "";
}

void RecordExitCode(unsigned int code) {
  // The host passes the low byte on; only a code that needs more is written down.
  if (code > 0xFF) RecordProcessEvent(getpid(), "exit", std::to_string(code));
}

std::vector<ProcessEvent> ProcessEvents(pid_t pid) {
  std::vector<ProcessEvent> events;
  std::string path = PriorityLogPath();
  FILE* in = path.empty() ? nullptr : std::fopen(path.c_str(), "re");
  if (in == nullptr) return events;
  std::string me = std::to_string(pid);
  char* line = nullptr;
  size_t room = 0;
  ssize_t length;
  const char* const kBlanks = " \t\n\v\f\r";
  while ((length = getline(&line, &room, in)) >= 0) {
    std::string_view rest(line, static_cast<size_t>(length));
    std::string_view words[2];
    bool whole = true;
    for (std::string_view& word : words) {
      size_t start = rest.find_first_not_of(kBlanks);
      if (start == std::string_view::npos) {
        whole = false;
        break;
      }
      rest.remove_prefix(start);
      word = rest.substr(0, rest.find_first_of(kBlanks));
      rest.remove_prefix(word.size());
    }
    if (!whole || words[0] != me) continue;
    size_t start = rest.find_first_not_of(kBlanks);
    rest.remove_prefix(start == std::string_view::npos ? rest.size() : start);
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    events.push_back({std::string(words[0]), std::string(words[1]), std::string(rest)});
  }
  std::free(line);
  std::fclose(in);
  return events;
}

bool EventNumber(const ProcessEvent& e, long long* value) {
  const char* text = e.value.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  *value = v;
  return true;
}

void RecordProcessEvent(pid_t pid, const char* what, const std::string& value) {
  const MachineConfig* m = CurrentMachine();
  if (!m) return;
  // Bookkeeping of the stand-in itself, kept off the host-call table so that it never uses up
  // a failure a test planned for the program's own calls.
  std::string dir = m->root + "/state";
  (void)mkdir(dir.c_str(), 0755);
  int fd = open((dir + "/priorities.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  std::string line = std::to_string(pid) + " " + what + " " + value + "\n";
  (void)!write(fd, line.data(), line.size());
  close(fd);
}

// The wait on a mutex (mutex.cpp).
DWORD WaitForMutex(HANDLE handle, DWORD milliseconds);

}  // namespace platform

using namespace platform;

extern "C" {

BOOL WINAPI CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                           DWORD flags, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startup,
                           LPPROCESS_INFORMATION info) {
  FlushOperationLog();  // what this process did comes before anything its child does
  const MachineConfig* m = CurrentMachine();
  if (!m || !startup || !info || (!application && !commandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string line = commandLine ? commandLine : "";
  std::string rest;
  std::string program = application ? std::string(application) : FirstToken(line, &rest);
  if (application) FirstToken(line, &rest);

  ResolvedPath exe;
  if (DWORD e = FindProgram(program, &exe)) {
    SetLastError(e);
    return FALSE;
  }
  std::string cwd = CurrentDirectory();
  if (currentDirectory) {
    ResolvedPath dir;
    if (ResolvePath(currentDirectory, &dir) != 0 || !dir.exists || !dir.isDirectory) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    cwd = dir.windows;
  }

  // What runs on the host: the interpreter with the batch file, or the file itself.
  std::vector<std::string> argv;
  ResolvedPath image = exe;
  if (EndsWithNoCase(exe.windows, ".bat") || EndsWithNoCase(exe.windows, ".cmd")) {
    if (ResolvePath(InterpreterPath(*m).c_str(), &image) != 0 || !image.exists || image.isDirectory) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    argv = {image.host, "/c", exe.windows};
  } else {
    argv = {image.host};
  }
  for (const std::string& a : SplitArguments(rest)) argv.push_back(a);
  if (image.isLink) {  // a link would lead the host outside the machine
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (access(image.host.c_str(), X_OK) != 0) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return FALSE;
  }

  DWORD priorityClass = flags & kPriorityClassMask;
  if (!IsPriorityClass(priorityClass)) {
    // No class (or several): normal, unless this process idles, whose class the child keeps.
    DWORD own = GetPriorityClass(GetCurrentProcess());
    priorityClass = (own == IDLE_PRIORITY_CLASS || own == BELOW_NORMAL_PRIORITY_CLASS) ? own : NORMAL_PRIORITY_CLASS;
  }
  bool suspended = (flags & CREATE_SUSPENDED) != 0;
  bool hidden = (startup->dwFlags & STARTF_USESHOWWINDOW) && startup->wShowWindow == SW_HIDE;

  // Everything the child needs is made before the fork: after it, only system calls.
  std::vector<std::string> env = ChildEnvironment(environment, *m, cwd);
  std::vector<char*> argvp, envp;
  for (std::string& a : argv) argvp.push_back(a.data());
  argvp.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int exeFd = HostOpenAt(AT_FDCWD, image.host.c_str(), O_PATH | O_NOFOLLOW);
  if (exeFd < 0) {
    SetLastError(ErrorForErrno(errno));
    return FALSE;
  }
  int nullFd = hidden ? open("/dev/null", O_RDWR) : -1;  // dup2 onto 0-2 must not inherit a close-on-exec flag
  int resume[2] = {-1, -1};
  if (suspended && pipe2(resume, O_CLOEXEC) != 0) {
    int e = errno;
    close(exeFd);
    if (nullFd >= 0) close(nullFd);
    SetLastError(ErrorForErrno(e));
    return FALSE;
  }
  auto closeAll = [&] {
    close(exeFd);
    if (nullFd >= 0) close(nullFd);
    if (resume[0] >= 0) close(resume[0]);
    if (resume[1] >= 0) close(resume[1]);
  };
  if (HostCallFails(HC_SPAWN)) {
    int e = errno;
    closeAll();
    SetLastError(ErrorForErrno(e));
    return FALSE;
  }
  // Where the kernel cannot confine the child, it starts only when TIDALIX_UNCONFINED says so.
  std::string why;
  int sandboxFd = PrepareSandbox({}, &why);
  if (sandboxFd < 0 && !UnconfinedAllowed()) {
    closeAll();
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  int nice = NiceFor(priorityClass, THREAD_PRIORITY_NORMAL);
  pid_t pid = fork();
  if (pid < 0) {
    int e = errno;
    closeAll();
    if (sandboxFd >= 0) close(sandboxFd);
    SetLastError(ErrorForErrno(e));
    return FALSE;
  }
  if (pid == 0) {
    setsid();  // its own session: no controlling terminal, not ended with the parent's
    if (nullFd >= 0) {
      dup2(nullFd, 0);
      dup2(nullFd, 1);
      dup2(nullFd, 2);
    }
    int keep[6] = {0, 1, 2, 0, 0, 0};
    int count = 3;
    if (suspended) keep[count++] = resume[0];
    if (sandboxFd >= 0) keep[count++] = sandboxFd;
    keep[count++] = exeFd;
    std::sort(keep, keep + count);
    CloseAllBut(keep, count);
    setpriority(PRIO_PROCESS, 0, nice);
    if (suspended) {
      char go = 0;
      ssize_t r;
      do r = read(resume[0], &go, 1);
      while (r < 0 && errno == EINTR);
      if (r != 1) _exit(1);  // never resumed
      close(resume[0]);
    }
    if (sandboxFd >= 0 && EnterSandbox(sandboxFd) != 0) _exit(127);
    syscall(SYS_execveat, exeFd, "", argvp.data(), envp.data(), AT_EMPTY_PATH);
    _exit(127);
  }
  close(exeFd);
  if (nullFd >= 0) close(nullFd);
  if (resume[0] >= 0) close(resume[0]);
  if (sandboxFd >= 0) close(sandboxFd);
  ApplyNice(pid, nice);  // also from this side, so the class holds as soon as the call returns

  auto child = std::make_shared<Child>();
  child->pid = pid;
  child->priorityClass = priorityClass;
  child->resumeFd = resume[1];
  RecordProcessEvent(pid, "create", std::to_string(getpid()));
  RecordProcessEvent(pid, "class", std::to_string(priorityClass));
  RecordProcessEvent(pid, "thread", "0");
  info->hProcess = AddHandle(std::make_shared<ProcessObject>(child));
  info->hThread = AddHandle(std::make_shared<ThreadObject>(child));
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

DWORD WINAPI ResumeThread(HANDLE thread) {
  if (thread == CurrentThreadPseudoHandle()) return 0;
  auto t = FindHandleAs<ThreadObject>(thread, HandleKind::Thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> lock(t->child->mutex);
  if (t->child->resumeFd < 0) return 0;  // not suspended
  char go = 1;
  (void)!write(t->child->resumeFd, &go, 1);
  close(t->child->resumeFd);
  t->child->resumeFd = -1;
  return 1;
}

HANDLE WINAPI GetCurrentThread(void) { return CurrentThreadPseudoHandle(); }
HANDLE WINAPI GetCurrentProcess(void) { return CurrentProcessPseudoHandle(); }
DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  if (FindHandle(object, HandleKind::Mutex)) return WaitForMutex(object, milliseconds);
  auto child = ChildOfProcess(object);
  if (!child) child = ChildOfThread(object);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (milliseconds == INFINITE) {
    child->Ended(true);
    return WAIT_OBJECT_0;
  }
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!child->Ended(false)) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
    if (elapsed >= milliseconds) return WAIT_TIMEOUT;
    timespec pause{0, 1000000};  // a millisecond between looks
    nanosleep(&pause, nullptr);
  }
  return WAIT_OBJECT_0;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD code) {
  if (process == CurrentProcessPseudoHandle()) {
    if (code) *code = STILL_ACTIVE;
    return TRUE;
  }
  auto child = ChildOfProcess(process);
  if (!child || !code) {
    SetLastError(child ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  child->Ended(false);
  std::lock_guard<std::mutex> lock(child->mutex);
  *code = child->exitCode;
  return TRUE;
}

}  // extern "C"
