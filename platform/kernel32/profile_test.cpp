// SPDX-License-Identifier: MIT
// Profile files: each write as the file's content before and after, the reads with their
// defaults, truncation and lists, and the boot-time patch of WININIT.INI as a program makes it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/testing/testing.h"
#include "windows.h"

namespace {

using platform::testing::TempMachine;

const char* const kIni = "C:\\WINNT\\WININIT.INI";

TEST(ProfileTest, WritesChangeTheFileAsExpected) {
  struct Case {
    const char* name;
    const char* before;  // null: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;  // null: still no file
  } cases[] = {
      {"missing file is created", nullptr, "Rename", "xyz", "C:\\Delme.bat", "[Rename]\r\nxyz=C:\\Delme.bat\r\n"},
      {"key joins a section matched without case", "[rename]\r\nNUL=C:\\old.bat\r\n", "Rename", "xyz", "C:\\Delme.bat",
       "[rename]\r\nNUL=C:\\old.bat\r\nxyz=C:\\Delme.bat\r\n"},
      {"existing key takes the new value", "[Rename]\r\nXYZ=old\r\nNUL=x\r\n", "RENAME", "xyz", "new",
       "[Rename]\r\nXYZ=new\r\nNUL=x\r\n"},
      {"key with blanks around it matches", "[A]\r\n  k  =  v\r\n", "A", "K", "w", "[A]\r\nk=w\r\n"},
      {"new section goes last after a blank line", "[boot]\r\nshell=x\r\n", "Rename", "xyz", "v",
       "[boot]\r\nshell=x\r\n\r\n[Rename]\r\nxyz=v\r\n"},
      {"new key goes before the section's trailing blank lines", "[A]\r\nk=v\r\n\r\n[B]\r\nj=w\r\n", "A", "n", "1",
       "[A]\r\nk=v\r\nn=1\r\n\r\n[B]\r\nj=w\r\n"},
      {"lines are rewritten with CR LF", "[A]\nk=v\nlast=1", "A", "k2", "v2", "[A]\r\nk=v\r\nlast=1\r\nk2=v2\r\n"},
      {"comments and text before the first section stay", "; boot file\r\n[A]\r\n;k=old\r\n", "A", "k", "1",
       "; boot file\r\n[A]\r\n;k=old\r\nk=1\r\n"},
      {"null value deletes the key", "[A]\r\nk=v\r\nj=w\r\n", "a", "K", nullptr, "[A]\r\nj=w\r\n"},
      {"null key deletes the section", "[A]\r\nk=v\r\n\r\n[B]\r\nj=w\r\n", "a", nullptr, nullptr, "[B]\r\nj=w\r\n"},
      {"deleting a missing key changes nothing", "[A]\nk=v\n", "A", "other", nullptr, "[A]\nk=v\n"},
      {"deleting from a missing file creates none", nullptr, "A", "k", nullptr, nullptr},
      {"empty value is a value", "[A]\r\nk=v\r\n", "A", "k", "", "[A]\r\nk=\r\n"},
  };
  for (const Case& c : cases) {
    TempMachine m;
    if (c.before != nullptr) m.Write(kIni, c.before);
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, kIni)) << c.name << ": " << GetLastError();
    if (c.after == nullptr) {
      EXPECT_FALSE(m.Exists(kIni)) << c.name;
    } else {
      ASSERT_TRUE(m.Exists(kIni)) << c.name;
      EXPECT_EQ(m.Read(kIni), c.after) << c.name;
    }
  }
}

TEST(ProfileTest, FlushAnswersFalseAndTheRawFileHoldsTheLine) {
  TempMachine m;
  ASSERT_TRUE(WritePrivateProfileStringA("Rename", "xyz", "C:\\Delme.bat", kIni));
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, kIni));
  EXPECT_EQ(m.Read(kIni), "[Rename]\r\nxyz=C:\\Delme.bat\r\n");
}

TEST(ProfileTest, BareNameLiesInTheWindowsFolder) {
  TempMachine m;
  ASSERT_TRUE(WritePrivateProfileStringA("Rename", "xyz", "v", "wininit.ini"));
  EXPECT_EQ(m.Read("C:\\WINNT\\wininit.ini"), "[Rename]\r\nxyz=v\r\n");  // a new file keeps the name's case
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileStringA("Rename", "xyz", "", buffer, sizeof buffer, "WININIT.INI"), 1u);
  EXPECT_STREQ(buffer, "v");
}

TEST(ProfileTest, WriteFailures) {
  TempMachine m;
  m.Write(kIni, "[A]\r\nk=v\r\n");
  ASSERT_EQ(chmod(m.Host(kIni).c_str(), 0444), 0);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "w", kIni));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(m.Read(kIni), "[A]\r\nk=v\r\n");

  // A write that fails on the way leaves the file as it was.
  ASSERT_EQ(chmod(m.Host(kIni).c_str(), 0644), 0);
  platform::FailNthCall(platform::HC_WRITE, 1);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WritePrivateProfileStringA("A", "added", "a much longer value than the file had", kIni));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_EQ(m.Read(kIni), "[A]\r\nk=v\r\n");
  platform::FailNthCall(platform::HC_WRITE, 0);

  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "w", "C:\\NO\\SUCH\\FILE.INI"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // A section, key or value that would add lines of its own is refused, the file unchanged.
  struct Bad {
    const char* section;
    const char* key;
    const char* value;
  } bad[] = {
      {nullptr, "k", "w"},
      {"A", "k", "C:\\Delme.bat\r\nNUL=C:\\WINNT\\SYSTEM.INI"},
      {"A", "k\nNUL", "w"},
      {"A]\r\n[B", "k", "w"},
  };
  for (const Bad& b : bad) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(WritePrivateProfileStringA(b.section, b.key, b.value, kIni)) << (b.section ? b.section : "(null)");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(m.Read(kIni), "[A]\r\nk=v\r\n");
}

TEST(ProfileTest, ReadsWithDefaultsTruncationAndLists) {
  TempMachine m;
  m.Write(kIni, "[Rename]\r\nNUL=C:\\old.bat\r\nxyz = spaced value \r\nq=\"quoted\"\r\n; note\r\n[Other]\r\nk=v\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* defaultValue;
    DWORD size;
    std::string expected;  // the bytes up to the result's end, NULs included
    DWORD result;
  } cases[] = {
      {"rename", "XYZ", "", 64, std::string("spaced value\0", 13), 12},
      {"Rename", "q", "", 64, std::string("quoted\0", 7), 6},
      {"Rename", "missing", "def  ", 64, std::string("def\0", 4), 3},
      {"Nope", "k", nullptr, 64, std::string("\0", 1), 0},
      {"Rename", "NUL", "", 5, std::string("C:\\o\0", 5), 4},
      {"Rename", "missing", "long default", 5, std::string("long\0", 5), 4},
      {"Rename", "NUL", "", 1, std::string("\0", 1), 0},
      {nullptr, nullptr, "", 64, std::string("Rename\0Other\0\0", 14), 13},
      {nullptr, nullptr, "", 11, std::string("Rename\0Ot\0\0", 11), 9},
      {nullptr, nullptr, "", 8, std::string("Rename\0\0", 8), 6},  // the first name fills it exactly
      {"RENAME", nullptr, "", 64, std::string("NUL\0xyz\0q\0\0", 11), 10},
      {"Nope", nullptr, "", 64, std::string("\0\0", 2), 0},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(c.size + 8, 'Z');
    DWORD result = GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer.data(), c.size, kIni);
    std::string where = std::string(c.section ? c.section : "(null)") + "/" + (c.key ? c.key : "(null)") + " size " +
                        std::to_string(c.size);
    EXPECT_EQ(result, c.result) << where;
    EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected) << where;
    EXPECT_EQ(buffer[c.size], 'Z') << where << ": written past the buffer";
  }
}

TEST(ProfileTest, MissingFileGivesTheDefaultWithFileNotFound) {
  TempMachine m;
  char buffer[16];
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetPrivateProfileStringA("A", "k", "fallback", buffer, sizeof buffer, "C:\\NONE.INI"), 8u);
  EXPECT_STREQ(buffer, "fallback");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The boot-time entry as the self-deletion makes it: the line is written under "xyz", flushed,
// then its key bytes are changed to NUL in the raw file through the 16-bit file calls.
TEST(ProfileTest, RenameEntryPatchedThroughTheRawFile) {
  platform::MachineOptions options;
  options.nt = false;
  TempMachine m(options);
  std::string ini = "C:\\WINDOWS\\WININIT.INI";
  m.Write(ini, "[Rename]\r\nNUL=C:\\OLD.BAT\r\n");
  const char* batch = "C:\\Delme.bat";
  ASSERT_TRUE(WritePrivateProfileStringA("Rename", "xyz", batch, ini.c_str()));
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());

  HFILE file = _lopen(ini.c_str(), OF_READWRITE);
  ASSERT_NE(file, HFILE_ERROR) << GetLastError();
  LONG size = _llseek(file, 0, FILE_END);
  ASSERT_GT(size, 0);
  ASSERT_EQ(_llseek(file, 0, FILE_BEGIN), 0);
  std::string content(static_cast<size_t>(size), 0);
  ASSERT_EQ(_lread(file, content.data(), static_cast<UINT>(size)), static_cast<UINT>(size));
  size_t at = content.find(std::string("xyz=") + batch);
  ASSERT_NE(at, std::string::npos);
  content.replace(at, 3, "NUL");
  ASSERT_EQ(_llseek(file, 0, FILE_BEGIN), 0);
  ASSERT_EQ(_lwrite(file, content.data(), static_cast<UINT>(size)), static_cast<UINT>(size));
  EXPECT_EQ(_lclose(file), 0);

  EXPECT_EQ(m.Read(ini), "[Rename]\r\nNUL=C:\\OLD.BAT\r\nNUL=C:\\Delme.bat\r\n");
}

}  // namespace
