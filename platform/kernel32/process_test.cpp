// SPDX-License-Identifier: MIT
// Conformance of the process functions: CreateProcessA of batch files and executables of the
// machine, suspended starts, hidden starts, what the child inherits and what it does not,
// priorities and the errors of each call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <functional>

#include "platform/core/hostcalls.h"
#include "platform/core/process.h"
#include "platform/testing/testing.h"
#include "windows.h"

namespace {

using platform::testing::TempMachine;

STARTUPINFOA Startup(bool hidden) {
  STARTUPINFOA si = {};
  si.cb = 68;  // the size a 32-bit program gives it
  if (hidden) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  return si;
}

// Starts `line` and returns the process record (handles null when it failed).
PROCESS_INFORMATION Start(std::string line, DWORD flags = 0, const char* dir = nullptr, bool hidden = true) {
  STARTUPINFOA si = Startup(hidden);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, dir, &si, &pi)) return {};
  return pi;
}

DWORD Finish(PROCESS_INFORMATION pi) {
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0xdeadbeef;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  return code;
}

TEST(CreateProcessA, FailsForWhatCannotBeStarted) {
  TempMachine m;
  m.Write("C:\\notes.txt", "not a program");
  m.MakeFolder("C:\\Work");
  m.Write("C:\\ok.bat", "@echo off\r\n");
  struct Case {
    const char* line;
    const char* dir;
    DWORD error;
  } cases[] = {
      {"C:\\missing.bat", nullptr, ERROR_FILE_NOT_FOUND}, {"C:\\missing.exe arg", nullptr, ERROR_FILE_NOT_FOUND},
      {"nosuchprogram", nullptr, ERROR_FILE_NOT_FOUND},   {"\"C:\\No Folder\\x.exe\"", nullptr, ERROR_PATH_NOT_FOUND},
      {"C:\\notes.txt", nullptr, ERROR_BAD_EXE_FORMAT},   {"C:\\ok.bat", "C:\\NoSuchDir", ERROR_DIRECTORY},
      {"C:\\ok.bat", "C:\\ok.bat", ERROR_DIRECTORY},
  };
  for (const Case& c : cases) {
    STARTUPINFOA si = Startup(true);
    PROCESS_INFORMATION pi = {};
    std::string line = c.line;
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, c.dir, &si, &pi)) << c.line;
    EXPECT_EQ(GetLastError(), c.error) << c.line;
    EXPECT_EQ(pi.hProcess, nullptr);
  }
}

// The host cannot open the program, or cannot start a process: the start fails with the host's
// reason, nothing runs, and the next start goes through.
TEST(CreateProcessA, FailsWhenTheHostCannotOpenTheProgramOrSpawn) {
  TempMachine m;
  m.Write("C:\\ok.bat", "@echo off\r\necho ran>>C:\\ran.txt\r\n");
  const struct {
    platform::HostCall kind;
    DWORD error;
  } cases[] = {{platform::HC_OPEN, ERROR_ACCESS_DENIED}, {platform::HC_SPAWN, ERROR_NOT_ENOUGH_MEMORY}};
  // A first start: the folders the path resolver keeps are known now, so the program's own open
  // is the next one.
  ASSERT_EQ(Finish(Start("C:\\ok.bat")), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    platform::ResetHostCalls();
    platform::FailNthCall(c.kind, 1);
    STARTUPINFOA si = Startup(true);
    PROCESS_INFORMATION pi = {};
    char line[] = "C:\\ok.bat";
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(pi.hProcess, nullptr);
    EXPECT_EQ(platform::HostCallCount(platform::HC_SPAWN), c.kind == platform::HC_SPAWN ? 1u : 0u);
    platform::FailNthCall(c.kind, 0);
  }
  // The next start goes through, and it is the second to run.
  EXPECT_EQ(Finish(Start("C:\\ok.bat")), 0u);
  EXPECT_EQ(m.Read("C:\\ran.txt"), "ran\r\nran\r\n");
}

TEST(CreateProcessA, RunsABatchFileInTheInterpreterWithItsArguments) {
  TempMachine m;
  m.Write("C:\\Program Files\\Job\\job.bat",
          "@echo off\r\necho %1 %2>C:\\args.txt\r\necho %COMSPEC%>C:\\comspec.txt\r\necho here>rel.txt\r\nnosuch\r\n");
  m.MakeFolder("C:\\Work");
  PROCESS_INFORMATION pi = Start("\"C:\\Program Files\\Job\\job.bat\" one \"two words\"", 0, "C:\\Work");
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(Finish(pi), static_cast<DWORD>(9009 & 0xff));  // the error level of the unknown command
  EXPECT_EQ(m.Read("C:\\args.txt"), "one two words\r\n");
  EXPECT_EQ(m.Read("C:\\comspec.txt"), "C:\\WINNT\\System32\\CMD.EXE\r\n");
  EXPECT_EQ(m.Read("C:\\Work\\rel.txt"), "here\r\n");  // the current directory given
}

TEST(CreateProcessA, RunsAnExecutableOfTheMachineItself) {
  TempMachine m;
  m.MakeFolder("C:\\Tools");
  std::filesystem::copy_file(platform::testing::BinDir() + "/cmd", m.Host("C:\\Tools\\SHELL.EXE"));
  PROCESS_INFORMATION pi = Start("C:\\Tools\\SHELL.EXE /c echo from the program>C:\\out.txt");
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(Finish(pi), 0u);
  EXPECT_EQ(m.Read("C:\\out.txt"), "from the program\r\n");
  // A bare name is found in the current directory, with ".exe" added ...
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Tools"));
  EXPECT_EQ(Finish(Start("shell /c nosuch")), static_cast<DWORD>(9009 & 0xff));
  // ... and in the folder of the starting program, before the current directory.
  m.MakeFolder("C:\\Elsewhere");
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Elsewhere"));
  platform::SetModulePath("C:\\Tools\\STARTER.EXE");
  EXPECT_EQ(Finish(Start("SHELL.EXE /c echo found>C:\\found.txt")), 0u);
  EXPECT_EQ(m.Read("C:\\found.txt"), "found\r\n");
  platform::SetModulePath("");
}

TEST(CreateProcessA, ASuspendedChildRunsNothingUntilResumed) {
  TempMachine m;
  m.Write("C:\\mark.bat", "@echo off\r\necho ran>C:\\ran.txt\r\n");
  PROCESS_INFORMATION pi = Start("C:\\mark.bat", CREATE_SUSPENDED);
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 300), WAIT_TIMEOUT);
  EXPECT_FALSE(m.Exists("C:\\ran.txt"));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(ResumeThread(pi.hThread), 1u);
  EXPECT_EQ(ResumeThread(pi.hThread), 0u);  // no longer suspended
  EXPECT_EQ(Finish(pi), 0u);
  EXPECT_TRUE(m.Exists("C:\\ran.txt"));

  // A child whose thread handle is closed before anyone resumed it stays suspended; once its
  // last handle is gone too, nothing can resume it and its host process ends unrun.
  pi = Start("C:\\mark.bat", CREATE_SUSPENDED);
  ASSERT_NE(pi.hProcess, nullptr);
  ASSERT_TRUE(DeleteFileA("C:\\ran.txt"));
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 300), WAIT_TIMEOUT);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  pid_t pid = static_cast<pid_t>(pi.dwProcessId);
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  auto ended = [pid] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
  };
  EXPECT_TRUE(platform::testing::WaitUntil(ended));
  EXPECT_FALSE(m.Exists("C:\\ran.txt"));
}

TEST(CreateProcessA, TheChildKeepsNoneOfItsParentsDescriptorsAndHasItsOwnSession) {
  TempMachine m;
  m.Write("C:\\loop.bat", "@echo off\r\n:wait\r\nif not exist C:\\stop goto wait\r\n");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);  // inheritable: no close-on-exec
  PROCESS_INFORMATION pi = Start("C:\\loop.bat");
  ASSERT_NE(pi.hProcess, nullptr);
  close(fds[1]);
  // Had the child kept the write end, the read end would not see its end while the child runs.
  pollfd p = {fds[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 10000), 1);
  char b;
  EXPECT_EQ(read(fds[0], &b, 1), 0);
  close(fds[0]);
  EXPECT_EQ(getsid(static_cast<pid_t>(pi.dwProcessId)), static_cast<pid_t>(pi.dwProcessId));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
  m.Write("C:\\stop", "");
  EXPECT_EQ(Finish(pi), 0u);
}

TEST(CreateProcessA, AHiddenChildWritesToNothing) {
  TempMachine m;
  m.Write("C:\\say.bat", "@echo off\r\necho visible\r\n");
  for (bool hidden : {true, false}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int saved = dup(1);
    dup2(fds[1], 1);  // the child's inherited standard output, when it is not hidden
    close(fds[1]);
    PROCESS_INFORMATION pi = Start("C:\\say.bat", 0, nullptr, hidden);
    dup2(saved, 1);
    close(saved);
    ASSERT_NE(pi.hProcess, nullptr);
    EXPECT_EQ(Finish(pi), 0u);
    std::string got;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    EXPECT_EQ(got, hidden ? "" : "visible\r\n") << (hidden ? "hidden" : "shown");
  }
}

TEST(Priorities, ARecordOfTheClassAndThreadPriorityAskedFor) {
  TempMachine m;
  m.Write("C:\\idle.bat", "@echo off\r\n");
  PROCESS_INFORMATION pi = Start("C:\\idle.bat", CREATE_SUSPENDED | IDLE_PRIORITY_CLASS);
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(GetPriorityClass(pi.hProcess), static_cast<DWORD>(IDLE_PRIORITY_CLASS));
  EXPECT_EQ(getpriority(PRIO_PROCESS, pi.dwProcessId), 19);  // the host's lowest
  EXPECT_EQ(GetThreadPriority(pi.hThread), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(pi.hThread, THREAD_PRIORITY_IDLE));
  EXPECT_EQ(GetThreadPriority(pi.hThread), THREAD_PRIORITY_IDLE);
  EXPECT_TRUE(SetPriorityClass(pi.hProcess, HIGH_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(pi.hProcess), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  EXPECT_EQ(ResumeThread(pi.hThread), 1u);
  EXPECT_EQ(Finish(pi), 0u);

  // A child started without a class runs at the normal one.
  pi = Start("C:\\idle.bat", CREATE_SUSPENDED);
  EXPECT_EQ(GetPriorityClass(pi.hProcess), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  ResumeThread(pi.hThread);
  Finish(pi);

  // This process's own priorities through the pseudo-handles.
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)));
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS));
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));  // closing a pseudo-handle does nothing
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
}

TEST(Priorities, RefuseBadHandlesAndValues) {
  TempMachine m;
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x7ff0));
  struct Case {
    const char* what;
    std::function<bool()> call;
    DWORD error;
  } cases[] = {
      {"SetPriorityClass of no process", [&] { return SetPriorityClass(bogus, HIGH_PRIORITY_CLASS) != 0; },
       ERROR_INVALID_HANDLE},
      {"SetPriorityClass to no class", [&] { return SetPriorityClass(GetCurrentProcess(), 0x1234) != 0; },
       ERROR_INVALID_PARAMETER},
      {"GetPriorityClass of no process", [&] { return GetPriorityClass(bogus) != 0; }, ERROR_INVALID_HANDLE},
      {"SetThreadPriority of no thread", [&] { return SetThreadPriority(bogus, THREAD_PRIORITY_IDLE) != 0; },
       ERROR_INVALID_HANDLE},
      {"SetThreadPriority to no priority", [&] { return SetThreadPriority(GetCurrentThread(), 7) != 0; },
       ERROR_INVALID_PARAMETER},
      {"GetThreadPriority of no thread", [&] { return GetThreadPriority(bogus) != 0x7fffffff; }, ERROR_INVALID_HANDLE},
      {"ResumeThread of no thread", [&] { return ResumeThread(bogus) != static_cast<DWORD>(-1); },
       ERROR_INVALID_HANDLE},
      {"WaitForSingleObject of nothing", [&] { return WaitForSingleObject(bogus, 0) != WAIT_FAILED; },
       ERROR_INVALID_HANDLE},
      {"GetExitCodeProcess of no process",
       [&] {
         DWORD c;
         return GetExitCodeProcess(bogus, &c) != 0;
       },
       ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // A closed process handle is no handle any more.
  m.Write("C:\\quick.bat", "@echo off\r\n");
  PROCESS_INFORMATION pi = Start("C:\\quick.bat");
  ASSERT_NE(pi.hProcess, nullptr);
  EXPECT_EQ(Finish(pi), 0u);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(CloseHandle(pi.hProcess));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetPriorityClass(pi.hProcess), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
