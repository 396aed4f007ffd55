// The machine's restart: the pending operations of NT and WININIT.INI of 95 carried out in
// order, and the readers of both as tables.
#include "platform/core/reboot.h"

#include <gtest/gtest.h>

#include "platform/testing/testing.h"
#include "windows.h"

namespace platform {
namespace {

using testing::TempMachine;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ReadRenameSection, TakesTheEntriesOfEveryRenameSectionInOrder) {
  struct Case {
    const char* what;
    const char* text;
    Pairs entries;
  } cases[] = {
      {"one entry", "[Rename]\r\nNUL=C:\\Delme.bat\r\n", {{"NUL", "C:\\Delme.bat"}}},
      {"blanks, case and no final line end", "[ rename ]\nnul = C:\\A \n C:\\B=C:\\C", {{"nul", "C:\\A"}, {"C:\\B", "C:\\C"}}},
      {"other sections, comments and odd lines skipped",
       "NUL=C:\\before\r\n[Other]\r\nNUL=C:\\x\r\n[Rename]\r\n; NUL=C:\\comment\r\nno equals\r\n=C:\\noleft\r\nNUL=\r\nNUL=C:\\y\r\n",
       {{"NUL", "C:\\y"}}},
      {"two Rename sections", "[Rename]\r\nNUL=C:\\1\r\n[X]\r\n[Rename]\r\nNUL=C:\\2\r\n", {{"NUL", "C:\\1"}, {"NUL", "C:\\2"}}},
      {"an unclosed header ends the section", "[Rename]\r\nNUL=C:\\1\r\n[Rename\r\nNUL=C:\\2\r\n", {{"NUL", "C:\\1"}}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRenameSection(c.text), c.entries) << c.what;
}

TEST(ReadPendingOperations, PairsTheStringsOfTheValue) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string data;
    Pairs pairs;
  } cases[] = {
      {"a deletion", "\\??\\C:\\A\0\0"s, {{"\\??\\C:\\A", ""}}},
      {"a deletion with the list's own end", "\\??\\C:\\A\0\0\0"s, {{"\\??\\C:\\A", ""}}},
      {"a rename then a deletion", "\\??\\C:\\A\0!\\??\\C:\\B\0\\??\\C:\\C\0\0\0"s,
       {{"\\??\\C:\\A", "!\\??\\C:\\B"}, {"\\??\\C:\\C", ""}}},
      {"an odd string at the end", "\\??\\C:\\A\0\0\\??\\C:\\B"s, {{"\\??\\C:\\A", ""}}},
      {"no terminator at all", "\\??\\C:\\A\0\\??\\C:\\B"s, {{"\\??\\C:\\A", "\\??\\C:\\B"}}},
      {"empty", ""s, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPendingOperations(c.data), c.pairs) << c.what;
}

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
  EXPECT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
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
  m.Write("C:\\WINDOWS\\WININIT.BAK", "an older one");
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

}  // namespace
}  // namespace platform
