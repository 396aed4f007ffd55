// SPDX-License-Identifier: MIT
// The machine's restart: the pending operations of NT and WININIT.INI of 95 carried out in
// order, and the readers of both as tables; a folder of the machine swapped for a link to a host
// folder while the restart works leads none of them outside the machine.
#include "platform/core/reboot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/core/hostcalls.h"
#include "platform/testing/testing.h"
#include "windows.h"

namespace platform {
namespace {

using testing::TempMachine;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each text goes straight to the parser, with no machine behind it. A header line sets whether the
// entries after it count, and nothing counts before the first header, so C:\before is dropped.
// "=C:\noleft" and "NUL=" go as well, since an entry needs text on both sides after trimming.
TEST(ReadRenameSection, TakesTheEntriesOfEveryRenameSectionInOrder) {
  struct Case {
    const char* what;
    const char* text;
    Pairs entries;
  } cases[] = {
      {"one entry", "[Rename]\r\nNUL=C:\\Delme.bat\r\n", {{"NUL", "C:\\Delme.bat"}}},
      {"blanks, case and no final line end",
       "[ rename ]\nnul = C:\\A \n C:\\B=C:\\C",
       {{"nul", "C:\\A"}, {"C:\\B", "C:\\C"}}},
      {"other sections, comments and odd lines skipped",
       "NUL=C:\\before\r\n[Other]\r\nNUL=C:\\x\r\n[Rename]\r\n; NUL=C:\\comment\r\nno "
       "equals\r\n=C:\\noleft\r\nNUL=\r\nNUL=C:\\y\r\n",
       {{"NUL", "C:\\y"}}},
      {"two Rename sections",
       "[Rename]\r\nNUL=C:\\1\r\n[X]\r\n[Rename]\r\nNUL=C:\\2\r\n",
       {{"NUL", "C:\\1"}, {"NUL", "C:\\2"}}},
      {"an unclosed header ends the section", "[Rename]\r\nNUL=C:\\1\r\n[Rename\r\nNUL=C:\\2\r\n", {{"NUL", "C:\\1"}}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRenameSection(c.text), c.entries) << c.what;
}

TEST(ReadPendingOperations, PairsTheStringsOfTheValue) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // A std::string built with the `s` suffix, because the data holds NULs: a plain C string would
    // end at the first one and lose the empty destinations that mean a deletion.
    std::string data;
    Pairs pairs;
  } cases[] = {
      {"a deletion", "\\??\\C:\\A\0\0"s, {{"\\??\\C:\\A", ""}}},
      {"a deletion with the list's own end", "\\??\\C:\\A\0\0\0"s, {{"\\??\\C:\\A", ""}}},
      {"a rename then a deletion",
       "\\??\\C:\\A\0!\\??\\C:\\B\0\\??\\C:\\C\0\0\0"s,
       {{"\\??\\C:\\A", "!\\??\\C:\\B"}, {"\\??\\C:\\C", ""}}},
      {"an odd string at the end", "\\??\\C:\\A\0\0\\??\\C:\\B"s, {{"\\??\\C:\\A", ""}}},
      {"no terminator at all", "\\??\\C:\\A\0\\??\\C:\\B"s, {{"\\??\\C:\\A", "\\??\\C:\\B"}}},
      {"empty", ""s, {}},
  };
  // The parity of the string count decides the end. "A", "", "" makes three strings with an empty
  // last one, which is dropped as the list's end and leaves one pair. "A", "", "B" is also odd,
  // but its last string is not empty, so it stays until the pairing finds no partner for it.
  for (const Case& c : cases) EXPECT_EQ(ReadPendingOperations(c.data), c.pairs) << c.what;
}

// Must be the key that RestartNt opens. With another path the restart would find no value, report
// success and carry out nothing.
const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

TEST(RebootMachine, CarriesOutThePendingOperationsOfNtInOrder) {
  TempMachine m;
  m.Write("C:\\Delme.bat", "batch");
  m.Write("C:\\Program Files\\Old Name.txt", "moved");
  m.Write("C:\\a.new", "new a");
  m.Write("C:\\a.dll", "old a");
  m.Write("C:\\b.new", "new b");
  m.Write("C:\\b.dll", "old b");
  m.MakeFolder("C:\\Empty");
  std::string ops = std::string("\\??\\C:\\Delme.bat\0\0", 18) +
                    std::string("\\??\\C:\\PROGRA~1\\OLDNAM~1.TXT\0\\??\\C:\\moved.txt\0", 46) +
                    std::string("\\??\\C:\\a.new\0!\\??\\C:\\a.dll\0", 27) +  // ! replaces
                    std::string("\\??\\C:\\b.new\0\\??\\C:\\b.dll\0", 26) +   // refused: b.dll exists
                    std::string("\\??\\C:\\Empty\0\0\\??\\C:\\gone.txt\0\0\0", 31);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(ops.data()), static_cast<DWORD>(ops.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);

  std::string report, error;
  // True although two of the entries fail: RestartNt puts a failed entry in the report and goes on
  // with the next. Only a value that cannot be read or removed makes the restart itself fail.
  ASSERT_TRUE(RebootMachine(&report, &error)) << error;
  EXPECT_FALSE(m.Exists("C:\\Delme.bat"));
  EXPECT_EQ(m.Read("C:\\moved.txt"), "moved");
  EXPECT_FALSE(m.Exists("C:\\Program Files\\Old Name.txt"));
  EXPECT_EQ(m.Read("C:\\a.dll"), "new a");
  EXPECT_EQ(m.Read("C:\\b.dll"), "old b");
  EXPECT_EQ(m.Read("C:\\b.new"), "new b");
  EXPECT_FALSE(m.Exists("C:\\Empty"));
  EXPECT_EQ(report,
            "deleted C:\\Delme.bat\n"
            "renamed C:\\Program Files\\Old Name.txt to C:\\moved.txt\n"
            "renamed C:\\a.new to C:\\a.dll\n"
            "could not rename C:\\b.new to C:\\b.dll: the destination exists\n"
            "deleted C:\\Empty\n"
            "could not delete C:\\gone.txt: not found\n");

  // The value is used up: a second restart has nothing to do.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  // The failed entries go with the value too, so b.new is not tried again at the next restart.
  EXPECT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // RebootMachine appends to the report, so the lines of the first restart would otherwise still
  // be in it.
  report.clear();
  EXPECT_TRUE(RebootMachine(&report, &error)) << error;
  EXPECT_EQ(report, "");
}

TEST(RebootMachine, CarriesOutWininitOf95AndKeepsItAsWininitBak) {
  MachineOptions o;
  o.nt = false;
  TempMachine m(o);
  m.Write("C:\\Delme.bat", "batch");
  m.Write("C:\\Program Files\\Sample Tools\\REMOVER.EXE", "exe");
  m.Write("C:\\WINDOWS\\SYSTEM\\NEW.TMP", "new");
  m.Write("C:\\WINDOWS\\SYSTEM\\OLD.DLL", "old");
  // Stands in the way on purpose: the final rename of WININIT.INI has to replace a backup left by
  // an earlier restart.
  m.Write("C:\\WINDOWS\\WININIT.BAK", "an older one");
  // The destination is on the left, so NEW.TMP replaces OLD.DLL, and on 95 that needs no mark such
  // as NT's "!". The folder SAMPLE~1 still holds REMOVER.EXE, because the entry for that file is
  // under [Other], and so its removal must fail.
  const std::string ini =
      "[Other]\r\nNUL=C:\\Program Files\\Sample Tools\\REMOVER.EXE\r\n"
      "[Rename]\r\nNUL=C:\\Delme.bat\r\nC:\\WINDOWS\\SYSTEM\\OLD.DLL=C:\\WINDOWS\\SYSTEM\\NEW.TMP\r\n"
      "NUL=C:\\PROGRA~1\\SAMPLE~1\r\nnul=C:\\missing.txt\r\n";
  m.Write("C:\\WINDOWS\\WININIT.INI", ini);

  std::string report, error;
  ASSERT_TRUE(RebootMachine(&report, &error)) << error;
  EXPECT_FALSE(m.Exists("C:\\Delme.bat"));
  EXPECT_EQ(m.Read("C:\\WINDOWS\\SYSTEM\\OLD.DLL"), "new");
  EXPECT_FALSE(m.Exists("C:\\WINDOWS\\SYSTEM\\NEW.TMP"));
  EXPECT_TRUE(m.Exists("C:\\Program Files\\Sample Tools\\REMOVER.EXE"));  // not in [Rename]; its folder is not empty
  EXPECT_FALSE(m.Exists("C:\\WINDOWS\\WININIT.INI"));
  EXPECT_EQ(m.Read("C:\\WINDOWS\\WININIT.BAK"), ini);
  EXPECT_EQ(report,
            "deleted C:\\Delme.bat\n"
            "renamed C:\\WINDOWS\\SYSTEM\\NEW.TMP to C:\\WINDOWS\\SYSTEM\\OLD.DLL\n"
            "could not delete C:\\PROGRA~1\\SAMPLE~1: Directory not empty\n"
            "could not delete C:\\missing.txt: not found\n"
            "renamed C:\\WINDOWS\\WININIT.INI to C:\\WINDOWS\\WININIT.BAK\n");

  // Without a WININIT.INI a restart does nothing.
  report.clear();
  EXPECT_TRUE(RebootMachine(&report, &error)) << error;
  EXPECT_EQ(report, "");
}

// A program of the machine leaves many deletions and renames for the restart, and while it runs
// swaps the folder they are in with a link to a host folder (RENAME_EXCHANGE, over and over):
// the host folder keeps every file it had and gets none, and nothing of it comes into the machine.
// `raced`: the restart deleted files of the folder while it was being swapped (a loaded host may
// leave the swapping thread off the processor, the link in place, for the whole restart).
struct SwapCase {
  const char* what;
  bool nt;
  bool confined;  // else the kernel is taken to be unable to confine: the descriptors alone
};

// Queues the same work in the form of NT or of 95, starts a thread that keeps exchanging C:\Victim
// with a link to the canary folder, restarts the machine meanwhile, then compares the canary with
// what was put into it. Each call builds a machine of its own, so the caller can repeat it until
// `raced` comes back true.
void SwapWhileRestarting(const SwapCase& c, bool* raced) {
  namespace fs = std::filesystem;
  constexpr int kDeletions = 600, kRenames = 100;
  *raced = false;
  {
    MachineOptions o;
    o.nt = c.nt;
    TempMachine m(o);
    // Beside the machine's root and so outside it: only an operation that followed the link could
    // reach it.
    const fs::path canary = fs::path(m.root()).parent_path() / "canary";
    fs::create_directory(canary);
    std::set<std::string> names;
    // Puts a file of the same name on both sides, so an operation led through the link would find
    // something to delete or move. The contents, "machine" or "host", tell later which side a file
    // came from.
    auto plant = [&](const std::string& name) {
      m.Write("C:\\Victim\\" + name, "machine");
      FILE* f = std::fopen((canary / name).c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs("host", f);
      std::fclose(f);
      names.insert(name);
    };
    std::string ops, ini = "[Rename]\r\n";
    auto pend = [&](const std::string& from, const std::string& to) {
      ops += "\\??\\" + from + std::string(1, '\0') + (to.empty() ? "" : "!\\??\\" + to) + std::string(1, '\0');
      ini += to.empty() ? "NUL=" + from + "\r\n" : to + "=" + from + "\r\n";
    };
    for (int i = 0; i < kDeletions; ++i) {
      plant("f" + std::to_string(i));
      pend("C:\\Victim\\f" + std::to_string(i), "");
    }
    for (int i = 0; i < kRenames; ++i) {
      plant("r" + std::to_string(i));
      pend("C:\\Victim\\r" + std::to_string(i), "C:\\moved" + std::to_string(i));  // out of the folder
      m.Write("C:\\in" + std::to_string(i), "machine");
      // The names in0, in1 and so on never enter `names`, so one that landed in the canary shows
      // up as an extra file.
      pend("C:\\in" + std::to_string(i), "C:\\Victim\\in" + std::to_string(i));  // into it
    }
    if (c.nt) {
      HKEY key = nullptr;
      ASSERT_EQ(
          RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
          ERROR_SUCCESS);
      // The added 1 sends the string's own closing NUL as the end of the list. It reads as one
      // empty string over an even count, which ReadPendingOperations drops.
      ASSERT_EQ(RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                               reinterpret_cast<const BYTE*>(ops.data()), static_cast<DWORD>(ops.size() + 1)),
                ERROR_SUCCESS);
      RegCloseKey(key);
    } else {
      m.Write("C:\\WINDOWS\\WININIT.INI", ini);
    }
    const std::string victim = m.Host("C:\\Victim"), swap = m.Host("C:\\Swap");
    ASSERT_EQ(symlink(canary.c_str(), swap.c_str()), 0);

    std::atomic<bool> stop{false};
    // Counts the exchanges that succeeded. The restart waits for the first 100, so it cannot begin
    // before the swapping is under way.
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
      while (!stop.load(std::memory_order_relaxed))
        if (renameat2(AT_FDCWD, victim.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    });
    while (swaps.load() < 100) std::this_thread::yield();
    // When PrepareSandbox fails, RebootMachine does the work in this process instead of a forked
    // child, which leaves the opening of parent folders as the only barrier under test.
    if (!c.confined) FailNthCall(HC_SANDBOX, 1, true);
    std::string report, error;
    // Kept for an EXPECT after the join. An ASSERT here would return while the thread is still
    // joinable, and the destructor of std::thread would then terminate the whole test program.
    bool ok = RebootMachine(&report, &error);
    ResetHostCalls();
    stop = true;
    swapper.join();
    EXPECT_TRUE(ok) << error;
    EXPECT_GT(swaps.load(), 100);
    *raced = report.find("deleted C:\\Victim\\f") != std::string::npos;

    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(canary)) {
      left.insert(e.path().filename().string());
      std::ifstream in(e.path());
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, "host") << e.path();
    }
    // A missing name means that a deletion or a rename out of the folder went through the link, an
    // extra one that a rename into it did.
    EXPECT_EQ(left, names) << "the host folder lost or got files";
    for (int i = 0; i < kRenames; ++i) {
      std::string moved = "C:\\moved" + std::to_string(i);
      // The file may rightly be absent: a rename that met the link in place of the folder is
      // reported as failed and moves nothing.
      if (m.Exists(moved)) {
        EXPECT_EQ(m.Read(moved), "machine") << moved << " came from the host";
      }
    }
  }
}

TEST(RebootMachine, AFolderSwappedForALinkMeanwhileLeadsNothingOutside) {
  const SwapCase cases[] = {{"NT", true, true}, {"NT, not confined", true, false}, {"95, not confined", false, false}};
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.what);
    bool raced = false;
    // An ASSERT that fails inside the function only leaves that function, so HasFailure is what
    // keeps the loop from trying again after it.
    for (int attempt = 0; attempt < 5 && !raced && !HasFailure(); ++attempt) SwapWhileRestarting(c, &raced);
    EXPECT_TRUE(raced) << "in five restarts none found the folder in place while it was being swapped";
  }
}

}  // namespace
}  // namespace platform
