// SPDX-License-Identifier: MIT
// ScheduleSelfDeletion on fresh machines: the batch text byte for byte, the boot-time entry on
// both platforms, a failed launch, the order of the priorities as the batch sees it, and a real
// run of the batch that waits for a held executable.
#include "selfdelete/self_deletion.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "common/memory.h"
#include "common/paths.h"
#include "platform/core/hostcalls.h"
#include "platform/core/process.h"
#include "platform/core/reboot.h"
#include "platform/kernel32/process_log.h"
#include "platform/testing/testing.h"
#include "shell/globals.h"
#include "windows.h"

namespace {

using platform::testing::TempMachine;
using platform::testing::WaitUntil;

const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

std::string Batch(const std::string& exe, const std::string& folder, const std::string& marker = "C:\\Delme.run") {
  return "@echo off\r\n:Wait\r\nrmdir " + marker + "\r\nif exist " + marker + "\\NUL goto Wait\r\ndel " + exe +
         "\r\nif exist " + exe + " del " + exe + "\r\nif exist " + exe + " del " + exe + "\r\nrmdir " + folder +
         "\r\n@cls\r\n";
}

// Whether the process `pid`, a child of this one, has ended.
bool Ended(const std::string& pid) {
  int status = 0;
  pid_t r = waitpid(static_cast<pid_t>(std::stoi(pid)), &status, WNOHANG);
  return r > 0 || (r < 0 && errno == ECHILD);
}

// The boot-time deletions registered on NT, as (source, destination) pairs.
std::vector<std::pair<std::string, std::string>> PendingOperations() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  char data[4096] = {};
  DWORD type = 0, size = sizeof data;
  LONG rc = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_MULTI_SZ) return {};
  return platform::ReadPendingOperations(std::string_view(data, size));
}

// The lines of the machine's priority record.
std::vector<std::string> PriorityLog() {
  std::vector<std::string> lines;
  std::ifstream in(platform::PriorityLogPath());
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The pid of the last process this process created, from the record ("" when none).
std::string LastChild() {
  std::string child, me = std::to_string(getpid());
  for (const std::string& l : PriorityLog()) {
    std::istringstream w(l);
    std::string pid, what, value;
    w >> pid >> what >> value;
    if (what == "create" && value == me) child = pid;
  }
  return child;
}

std::string LogText() {
  std::string all;
  for (const std::string& l : PriorityLog()) all += l + "\n";
  return all;
}

bool BatchRan(const std::string& child) {
  for (const std::string& l : PriorityLog())
    if (l.rfind(child + " run ", 0) == 0) return true;
  return false;
}

// The program's state as the start-up leaves it, for an executable of the machine.
class SelfDeletion : public ::testing::Test {
 protected:
  void Install(TempMachine& m, const std::string& folder, const std::string& exeName, bool nt) {
    if (folder.size() > 1 && folder[1] == ':') {
      m.MakeFolder(folder);
      m.Write(folder + exeName, "MZ the uninstaller");
    }
    platform::SetModulePath(folder.size() > 1 && folder[1] == ':' ? folder + exeName : "C:\\Work\\" + exeName);
    ASSERT_TRUE(AllocZeroed(PATH_BUFFER_SIZE, &InstallFolder));
    ASSERT_TRUE(AllocZeroed(PATH_BUFFER_SIZE, &WorkPath));
    ASSERT_TRUE(AllocZeroed(PATH_BUFFER_SIZE, &ModulePath));
    lstrcpyA(InstallFolder, folder.c_str());
    IsNT = nt ? 1 : 0;
    AppInstance = GetModuleHandleA(nullptr);
  }
  void TearDown() override {
    // The program ends: it lets go of the marker, its current directory.
    platform::SetCurrentDirectoryPath("C:\\");
    // The call raised this process's priorities for the rest of its life; the next test starts afresh.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    FreeAndClear(&InstallFolder);
    FreeAndClear(&WorkPath);
    FreeAndClear(&ModulePath);
  }
  static std::string CurrentDirectory() {
    char buf[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof buf, buf);
    return buf;
  }
};

struct TextCase {
  const char* what;
  bool shortNames;
  const char* folder;  // InstallFolder on entry
  const char* exeName;
  const char* startDir;              // current directory before the call (where the sweep left it)
  const char* batchPath;             // where Delme.bat must be
  const char* exeText;               // the executable as the batch names it
  const char* folderText;            // the folder as the batch names it
  const char* cwdAfter;              // the marker: the program's current directory until its end
  const char* workPath;              // WorkPath on return: the executable's short form
  const char* markerText = nullptr;  // the marker as the batch names it, when not cwdAfter
};

TEST_F(SelfDeletion, WritesTheBatchTextByteForByte) {
  const TextCase cases[] = {
      {"long names and their short forms", true, "C:\\Program Files\\Sample Tools\\", "REMOVER.EXE",
       "C:\\Program Files", "C:\\Delme.bat", "C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE", "C:\\PROGRA~1\\SAMPLE~1",
       "C:\\Delme.run", "C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE"},
      {"an install folder at a drive root keeps its backslash", true, "D:\\", "REMOVER.EXE", "C:\\", "D:\\Delme.bat",
       "D:\\REMOVER.EXE", "D:\\", "D:\\Delme.run", "D:\\REMOVER.EXE"},
      {"no drive letter: the batch goes to the current directory", true, "\\\\server\\share\\App\\", "REMOVER.EXE",
       "C:\\Work", "C:\\Work\\Delme.bat", "C:\\Work\\REMOVER.EXE", "\\\\server\\share\\App", "C:\\Work\\Delme.run",
       "C:\\Work\\REMOVER.EXE", "Delme.run"},
      {"a path the interpreter would split is quoted, % doubled", false, "C:\\Tools & 100%\\", "Un Install.exe", "C:\\",
       "C:\\Delme.bat", "\"C:\\Tools & 100%%\\Un Install.exe\"", "\"C:\\Tools & 100%%\"", "C:\\Delme.run",
       "C:\\Tools & 100%\\Un Install.exe"},
      {"a blank alone is quoted too", false, "C:\\Program Files\\Sample\\", "REMOVER.EXE", "C:\\", "C:\\Delme.bat",
       "\"C:\\Program Files\\Sample\\REMOVER.EXE\"", "\"C:\\Program Files\\Sample\"", "C:\\Delme.run",
       "C:\\Program Files\\Sample\\REMOVER.EXE"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MachineOptions o;
    o.shortNames = c.shortNames;
    TempMachine m(o);
    m.MakeFolder("C:\\Work");
    m.MakeFolder("D:\\");
    m.Write("C:\\Work\\REMOVER.EXE", "MZ the uninstaller");
    Install(m, c.folder, c.exeName, true);
    ASSERT_TRUE(SetCurrentDirectoryA(c.startDir));
    ScheduleSelfDeletion();
    EXPECT_EQ(m.Read(c.batchPath), Batch(c.exeText, c.folderText, c.markerText ? c.markerText : c.cwdAfter));
    EXPECT_EQ(CurrentDirectory(), c.cwdAfter);
    EXPECT_TRUE(std::filesystem::is_directory(m.Host(c.cwdAfter)));
    EXPECT_STREQ(WorkPath, c.workPath);
    TearDown();
  }
}

TEST_F(SelfDeletion, ReplacesAnOldBatchFile) {
  TempMachine m;
  m.Write("C:\\Delme.bat", std::string(2000, 'x') + "\r\nold text that is longer than the new one\r\n");
  Install(m, "C:\\Program Files\\Sample Tools\\", "REMOVER.EXE", true);
  ScheduleSelfDeletion();
  EXPECT_EQ(m.Read("C:\\Delme.bat"), Batch("C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE", "C:\\PROGRA~1\\SAMPLE~1"));
}

// "Delme.bat" is passed over only while another program's batch still needs it; one that names
// a program already gone, or this very program (an earlier run stopped before it registered the
// file), is written over and registered, so that nothing is left after the restart.
TEST_F(SelfDeletion, PassesOverOnlyABatchFileAnotherProgramStillNeeds) {
  const std::string mine = Batch("C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE", "C:\\PROGRA~1\\SAMPLE~1");
  const std::string others = Batch("C:\\PROGRA~1\\OTHERP~1\\REMOVER.EXE", "C:\\PROGRA~1\\OTHERP~1");
  struct Case {
    const char* what;
    std::string old;      // Delme.bat before the call
    bool otherInstalled;  // the executable the old batch names is there
    const char* written;  // where this run's batch must be
  } cases[] = {
      {"another program's batch still has work: the next free name", others, true, "C:\\Delme1.bat"},
      {"another program's batch whose program is gone", others, false, "C:\\Delme.bat"},
      {"this program's own, left by a stopped run", mine, false, "C:\\Delme.bat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempMachine m;
    if (c.otherInstalled) {
      m.MakeFolder("C:\\Program Files\\Other Product");
      m.Write("C:\\Program Files\\Other Product\\REMOVER.EXE", "MZ the other uninstaller");
    }
    m.Write("C:\\Delme.bat", c.old);
    Install(m, "C:\\Program Files\\Sample Tools\\", "REMOVER.EXE", true);
    ScheduleSelfDeletion();
    std::string marker = std::string(c.written).substr(0, std::string(c.written).size() - 3) + "run";
    EXPECT_EQ(m.Read(c.written), Batch("C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE", "C:\\PROGRA~1\\SAMPLE~1", marker));
    if (std::string(c.written) != "C:\\Delme.bat") {
      EXPECT_EQ(m.Read("C:\\Delme.bat"), others);
    }
    auto pending = PendingOperations();
    ASSERT_FALSE(pending.empty());
    EXPECT_EQ(pending.back().first, std::string("\\??\\") + c.written);
    TearDown();
  }
}

// The batch names the executable five times: an install folder near the path limit, with no
// short forms, still gets its batch.
TEST_F(SelfDeletion, AnInstallFolderNearThePathLimitStillGetsItsBatch) {
  platform::MachineOptions o;
  o.shortNames = false;  // no short forms: the paths stay long
  TempMachine m(o);
  std::string folder = "C:\\";
  while (folder.size() < 230) folder += "a folder with a long name\\";
  Install(m, folder, "REMOVER.EXE", true);
  ScheduleSelfDeletion();
  std::string exe = "\"" + folder + "REMOVER.EXE\"";
  EXPECT_EQ(m.Read("C:\\Delme.bat"), Batch(exe, "\"" + folder.substr(0, folder.size() - 1) + "\""));
  EXPECT_NE(LastChild(), "");
}

// A marker that cannot be made (a file of that name, a folder that holds something) would keep
// its batch waiting for ever: the next name is taken. A marker left empty by a stopped run is
// made afresh.
TEST_F(SelfDeletion, TakesTheNextNameWhenTheMarkerCannotBeMade) {
  struct Case {
    const char* what;
    const char* blocker;  // a file at that path, or a folder (ending in a backslash)
    const char* written;
  } cases[] = {
      {"a file named as the marker", "C:\\Delme.run", "C:\\Delme1.bat"},
      {"a folder that holds something", "C:\\Delme.run\\keep.txt", "C:\\Delme1.bat"},
      {"an empty marker left behind", "C:\\Delme.run\\", "C:\\Delme.bat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempMachine m;
    std::string blocker = c.blocker;
    if (blocker.back() == '\\') m.MakeFolder(blocker);
    else m.Write(blocker, "x");
    Install(m, "C:\\Program Files\\Sample Tools\\", "REMOVER.EXE", true);
    ScheduleSelfDeletion();
    std::string marker = std::string(c.written).substr(0, std::string(c.written).size() - 3) + "run";
    EXPECT_EQ(m.Read(c.written), Batch("C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE", "C:\\PROGRA~1\\SAMPLE~1", marker));
    EXPECT_EQ(CurrentDirectory(), marker);
    EXPECT_TRUE(m.Exists(blocker.back() == '\\' ? blocker.substr(0, blocker.size() - 1) : blocker));
    TearDown();
  }
}

TEST_F(SelfDeletion, RegistersTheBatchFileForDeletionAtTheNextStartOnNt) {
  TempMachine m;
  Install(m, "C:\\Program Files\\Sample Tools\\", "REMOVER.EXE", true);
  ScheduleSelfDeletion();
  auto pending = PendingOperations();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].first, "\\??\\C:\\Delme.bat");
  EXPECT_EQ(pending[0].second, "");
  EXPECT_FALSE(m.Exists("C:\\WINNT\\WININIT.INI"));
}

struct ProfileCase {
  const char* what;
  const char* before;  // nullptr: no WININIT.INI
  const char* after;
};

TEST_F(SelfDeletion, TurnsOnlyThisRunsEntryOfWininitIntoNul) {
  const ProfileCase cases[] = {
      {"a missing file is created", nullptr, "[Rename]\r\nNUL=C:\\Delme.bat\r\n"},
      {"other entries and NUL entries stay", "[Rename]\r\nNUL=C:\\OLD.TMP\r\nC:\\WINDOWS\\A.DLL=C:\\WINDOWS\\A.NEW\r\n",
       "[Rename]\r\nNUL=C:\\OLD.TMP\r\nC:\\WINDOWS\\A.DLL=C:\\WINDOWS\\A.NEW\r\nNUL=C:\\Delme.bat\r\n"},
      {"a longer key in another section ending in xyz= stays",
       "[Other]\r\nabcxyz=C:\\Delme.bat\r\n[Rename]\r\nNUL=C:\\X.TMP\r\n",
       "[Other]\r\nabcxyz=C:\\Delme.bat\r\n[Rename]\r\nNUL=C:\\X.TMP\r\nNUL=C:\\Delme.bat\r\n"},
      {"a longer key inside the section stays", "[Rename]\r\nabcxyz=C:\\Delme.bat\r\n",
       "[Rename]\r\nabcxyz=C:\\Delme.bat\r\nNUL=C:\\Delme.bat\r\n"},
      {"a value that only begins with the batch path stays", "[Keep]\r\nxyz=C:\\Delme.bat.old\r\n",
       "[Keep]\r\nxyz=C:\\Delme.bat.old\r\n\r\n[Rename]\r\nNUL=C:\\Delme.bat\r\n"},  // a new section follows a blank
                                                                                     // line
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MachineOptions o;
    o.nt = false;
    TempMachine m(o);
    if (c.before) m.Write("C:\\WINDOWS\\WININIT.INI", c.before);
    Install(m, "C:\\Program Files\\Sample Tools\\", "REMOVER.EXE", false);
    ScheduleSelfDeletion();
    EXPECT_EQ(m.Read("C:\\WINDOWS\\WININIT.INI"), c.after);
    EXPECT_EQ(m.Read("C:\\Delme.bat"), Batch("C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE", "C:\\PROGRA~1\\SAMPLE~1"));
    TearDown();
  }
}

// A Windows folder whose name leaves no room for "\WININIT.INI" in the 260-byte profile path,
// or that cannot be told at all, gives no profile: none is written, in that folder or anywhere
// else, and nothing is written past the profile path.
TEST_F(SelfDeletion, AWindowsFolderTooLongForTheProfilePathWritesNoProfile) {
  // 247 characters and "\WININIT.INI" fill the buffer to its last byte; one more no longer fits;
  // 300 is more than GetWindowsDirectoryA can hand out at all.
  for (size_t length : {247u, 248u, 300u}) {
    SCOPED_TRACE(length);
    platform::MachineOptions o;
    o.nt = false;
    TempMachine m(o);
    std::string windows = "C:";
    while (windows.size() < length)
      windows += "\\" + std::string(std::min<size_t>(50, length - windows.size() - 1), 'W');
    ASSERT_EQ(windows.size(), length);
    // The folder exists and holds the command interpreter that runs the batch on this platform.
    m.MakeFolder(windows);
    std::filesystem::copy_file(m.Host("C:\\WINDOWS\\COMMAND.COM"), m.Host(windows + "\\COMMAND.COM"));
    {
      std::ofstream ini(m.root() + "/machine.ini", std::ios::app);
      ini << "windows=" << windows << "\n";
    }
    platform::ForgetMachine();
    ASSERT_TRUE(platform::UseMachine(m.root()));
    Install(m, "C:\\Program Files\\Sample Tools\\", "REMOVER.EXE", false);
    ScheduleSelfDeletion();
    EXPECT_FALSE(m.Exists("C:\\WININIT.INI"));
    EXPECT_FALSE(m.Exists("C:\\Program Files\\WININIT.INI"));
    if (length == 247) {
      EXPECT_EQ(m.Read(windows + "\\WININIT.INI"), "[Rename]\r\nNUL=C:\\Delme.bat\r\n");
      EXPECT_EQ(m.Read("C:\\Delme.bat"), Batch("C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE", "C:\\PROGRA~1\\SAMPLE~1"));
      EXPECT_NE(LastChild(), "") << "the batch was not started";
    } else {
      EXPECT_FALSE(m.Exists(windows + "\\WININIT.INI"));
      // The interpreter's own path is too long here as well, so the launch fails and the batch
      // file is deleted again.
      EXPECT_FALSE(m.Exists("C:\\Delme.bat"));
    }
    TearDown();
  }
}

// Whatever single open of the host fails, WININIT.INI holds the entry under NUL (patched) or
// under xyz (as the profile functions left it) or not at all, and whenever the entry stayed
// under xyz the batch was still started. A failed open may make a batch name look taken, so the
// entry may name the next one (Delme1.bat, ...).
TEST_F(SelfDeletion, AProfileThatCannotBeOpenedKeepsXyzAndTheLaunchGoesAhead) {
  const std::regex patched("\\[Rename\\]\r\nNUL=C:\\\\Delme[0-9]*\\.bat\r\n");
  const std::regex unpatched("\\[Rename\\]\r\nxyz=(C:\\\\Delme[0-9]*\\.bat)\r\n");
  bool sawUnpatchedLaunch = false;
  for (unsigned n = 1; n <= 40 && !sawUnpatchedLaunch; ++n) {
    SCOPED_TRACE("open call " + std::to_string(n) + " fails");
    platform::MachineOptions o;
    o.nt = false;
    TempMachine m(o);
    Install(m, "C:\\Program Files\\Sample Tools\\", "REMOVER.EXE", false);
    platform::FailNthCall(platform::HC_OPEN, n);
    ScheduleSelfDeletion();
    platform::FailNthCall(platform::HC_OPEN, 0);
    std::string ini = m.Exists("C:\\WINDOWS\\WININIT.INI") ? m.Read("C:\\WINDOWS\\WININIT.INI") : "";
    std::smatch entry;
    bool left = std::regex_match(ini, entry, unpatched);
    EXPECT_TRUE(std::regex_match(ini, patched) || left || ini.empty()) << ini;
    if (left) {
      EXPECT_NE(LastChild(), "") << "the batch was not started";
      EXPECT_TRUE(m.Exists(entry[1].str()));
      sawUnpatchedLaunch = true;
    }
    TearDown();
  }
  EXPECT_TRUE(sawUnpatchedLaunch);
}

TEST_F(SelfDeletion, AFailedLaunchDeletesTheBatchFileAndKeepsTheEntry) {
  for (bool nt : {true, false}) {
    SCOPED_TRACE(nt ? "NT" : "95");
    platform::MachineOptions o;
    o.nt = nt;
    TempMachine m(o);
    Install(m, "C:\\Program Files\\Sample Tools\\", "REMOVER.EXE", nt);
    platform::FailNthCall(platform::HC_SPAWN, 1);
    ScheduleSelfDeletion();
    EXPECT_FALSE(m.Exists("C:\\Delme.bat"));
    EXPECT_EQ(LastChild(), "");
    if (nt) {
      auto pending = PendingOperations();
      ASSERT_EQ(pending.size(), 1u);
      EXPECT_EQ(pending[0].first, "\\??\\C:\\Delme.bat");
    } else {
      EXPECT_EQ(m.Read("C:\\WINDOWS\\WININIT.INI"), "[Rename]\r\nNUL=C:\\Delme.bat\r\n");
    }
    EXPECT_TRUE(m.Exists("C:\\Program Files\\Sample Tools\\REMOVER.EXE"));
    TearDown();
  }
}

// By the time the batch gets to run, its own thread was lowered to idle in its idle class, and
// the program had raised its thread to time-critical and its class to high, in that order.
TEST_F(SelfDeletion, TheBatchRunsOnlyAfterThePriorityChanges) {
  TempMachine m;
  Install(m, "C:\\Program Files\\Sample Tools\\", "REMOVER.EXE", true);
  ScheduleSelfDeletion();
  std::string child = LastChild();
  ASSERT_NE(child, "");
  ASSERT_TRUE(WaitUntil([&] { return BatchRan(child); })) << LogText();
  std::string me = std::to_string(getpid());
  std::vector<std::string> want = {child + " create " + me, child + " class 64", child + " thread -15",
                                   me + " thread 15",       me + " class 128",   child + " run C:\\Delme.bat"};
  std::vector<std::string> seen;
  for (const std::string& l : PriorityLog()) {
    if (l.rfind(child + " ", 0) == 0 || l.rfind(me + " ", 0) == 0) seen.push_back(l);
  }
  // The events of the two processes from the child's creation on.
  auto start = std::find(seen.begin(), seen.end(), want[0]);
  ASSERT_NE(start, seen.end());
  std::vector<std::string> order;
  for (auto it = start; it != seen.end() && order.size() < want.size(); ++it)
    if (*it != child + " thread 0") order.push_back(*it);  // the thread's start, before it is lowered
  EXPECT_EQ(order, want);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
}

// A child process holds the executable open (in use) until told to exit; the batch must wait
// while the program runs and delete the file once both have ended.
TEST_F(SelfDeletion, TheBatchDeletesTheExecutableOnceItsHolderHasEnded) {
  struct RunCase {
    const char* what;
    bool shortNames;
    const char* folder;
  };
  const RunCase cases[] = {
      {"short forms", true, "C:\\Program Files\\Sample Tools\\"},
      {"quoted long paths", false, "C:\\Tools & 100%\\"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MachineOptions o;
    o.shortNames = c.shortNames;
    TempMachine m(o);
    Install(m, c.folder, "REMOVER.EXE", true);
    std::string exe = std::string(c.folder) + "REMOVER.EXE";
    std::string folder = std::string(c.folder).substr(0, std::string(c.folder).size() - 1);

    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    if (holder == 0) {
      close(ready[0]);
      close(release[1]);
      HANDLE h = CreateFileA(exe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      char ok = h != INVALID_HANDLE_VALUE ? 1 : 0;
      (void)!write(ready[1], &ok, 1);
      char b;
      (void)!read(release[0], &b, 1);
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1) << "the holder could not open the executable";

    // The batch is started hidden: it gets none of this process's standard handles, so the
    // complaints of its DEL about the held file go nowhere. Had it inherited them, they would
    // land in `seen`.
    std::string seen = (std::filesystem::path(m.root()) / ".." / "inherited.txt").string();
    int saved[2] = {dup(1), dup(2)};
    int sink = open(seen.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(sink, 0);
    fflush(nullptr);
    dup2(sink, 1);
    dup2(sink, 2);
    ScheduleSelfDeletion();
    fflush(nullptr);
    dup2(saved[0], 1);
    dup2(saved[1], 2);
    close(saved[0]);
    close(saved[1]);
    close(sink);
    std::string child = LastChild();
    ASSERT_NE(child, "");
    ASSERT_TRUE(WaitUntil([&] { return BatchRan(child); })) << LogText();
    // The batch runs, but the file is in use: it is still there while the holder lives.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DeleteFileA(exe.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(m.Exists(exe));

    close(release[1]);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    // The file is free now, but the batch waits for the program, whose current directory is the
    // marker, and does not give up meanwhile.
    EXPECT_FALSE(WaitUntil([&] { return !m.Exists(exe) || Ended(child); }, 1)) << "the batch did not wait";
    EXPECT_TRUE(m.Exists("C:\\Delme.run"));
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));  // the program ends
    EXPECT_TRUE(WaitUntil([&] { return !m.Exists(exe); })) << "the executable was never deleted";
    EXPECT_TRUE(WaitUntil([&] { return !m.Exists(folder); })) << "the install folder was never removed";
    EXPECT_TRUE(m.Exists("C:\\Delme.bat"));
    EXPECT_FALSE(m.Exists("C:\\Delme.run"));
    EXPECT_TRUE(WaitUntil([&] { return Ended(child); })) << "the batch never ended";
    std::ifstream in(seen);
    std::string inherited((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(inherited, "") << "the batch wrote to the program's own output";
    TearDown();
  }
}

// An executable that can never be deleted, held open by another program for good or in a folder
// that refuses the deletion: once the program has ended, the batch tries a few times more and
// ends, leaving the file and its folder where they are.
TEST_F(SelfDeletion, TheBatchEndsWhenTheExecutableCanNeverGo) {
  for (bool nt : {true, false}) {
    for (bool held : {true, false}) {
      SCOPED_TRACE(std::string(nt ? "NT" : "95") + (held ? ", held for good" : ", in a read-only folder"));
      platform::MachineOptions o;
      o.nt = nt;
      TempMachine m(o);
      const std::string folder = "C:\\Program Files\\Sample Tools";
      const std::string exe = folder + "\\REMOVER.EXE";
      Install(m, folder + "\\", "REMOVER.EXE", nt);
      HANDLE h = INVALID_HANDLE_VALUE;
      if (held) {
        h = CreateFileA(exe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
      } else {
        ASSERT_EQ(chmod(m.Host(folder).c_str(), 0555), 0);
      }
      ScheduleSelfDeletion();
      std::string child = LastChild();
      ASSERT_NE(child, "");
      ASSERT_TRUE(WaitUntil([&] { return BatchRan(child); })) << LogText();
      EXPECT_FALSE(Ended(child)) << "the batch ended while the program still ran";
      ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));  // the program ends
      EXPECT_TRUE(WaitUntil([&] { return Ended(child); })) << "the batch never ended";
      EXPECT_TRUE(m.Exists(exe));
      EXPECT_FALSE(m.Exists("C:\\Delme.run"));
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      chmod(m.Host(folder).c_str(), 0755);
      TearDown();
    }
  }
}

// A read-only executable (copied from a CD) is made writable by the call, so that the batch can
// delete it once the program has ended, remove its folder and end.
TEST_F(SelfDeletion, AReadOnlyExecutableIsMadeWritableAndStillGoes) {
  for (bool nt : {true, false}) {
    SCOPED_TRACE(nt ? "NT" : "95");
    platform::MachineOptions o;
    o.nt = nt;
    TempMachine m(o);
    const std::string folder = "C:\\Program Files\\Sample Tools";
    const std::string exe = folder + "\\REMOVER.EXE";
    Install(m, folder + "\\", "REMOVER.EXE", nt);
    ASSERT_EQ(chmod(m.Host(exe).c_str(), 0444), 0);
    ScheduleSelfDeletion();
    std::string child = LastChild();
    ASSERT_NE(child, "");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));  // the program ends
    EXPECT_TRUE(WaitUntil([&] { return !m.Exists(folder); })) << "the batch did not delete the executable";
    TearDown();
  }
}

}  // namespace
