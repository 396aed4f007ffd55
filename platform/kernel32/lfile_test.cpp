// SPDX-License-Identifier: MIT
// The 16-bit-style file calls over a file of a temporary machine.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/testing.h"
#include "windows.h"

namespace {

using platform::testing::TempMachine;

// Drives the five _l file calls against a real file in a temporary machine, where the content is
// put in place and checked through TempMachine instead of the calls under test. One test walks a
// single handle through seeks, reads and a write, one checks that the open mode limits what the
// handle may do, and one collects the failures. Where an error code is checked, the last error is
// first set to 0xdeadbeef, so a value left by an earlier call cannot pass.
TEST(LfileTest, ReadSeekAndWriteBack) {
  TempMachine m;
  m.Write("C:\\DATA.TXT", "0123456789");
  SetLastError(0xdeadbeef);
  HFILE file = _lopen("c:\\data.txt", OF_READWRITE);
  ASSERT_NE(file, HFILE_ERROR) << GetLastError();

  EXPECT_EQ(_llseek(file, 0, FILE_END), 10);
  EXPECT_EQ(_llseek(file, 0, FILE_BEGIN), 0);
  char buffer[16] = {};
  EXPECT_EQ(_lread(file, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // The read of 4 bytes left the position at 4, so 2 further on is 6.
  EXPECT_EQ(_llseek(file, 2, FILE_CURRENT), 6);
  EXPECT_EQ(_llseek(file, -3, FILE_END), 7);
  // A read at the end delivers what is left.
  EXPECT_EQ(_lread(file, buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");

  // Writing 3 bytes at offset 1 replaces offsets 1 to 3 and leaves the position at 4, which the
  // move by zero then reports.
  EXPECT_EQ(_llseek(file, 1, FILE_BEGIN), 1);
  EXPECT_EQ(_lwrite(file, "ABC", 3), 3u);
  EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 4);
  EXPECT_EQ(_lclose(file), 0);
  EXPECT_EQ(m.Read("C:\\DATA.TXT"), "0ABC456789");
}

TEST(LfileTest, AccessModesAreHonoured) {
  TempMachine m;
  m.Write("C:\\DATA.TXT", "abc");
  HFILE reader = _lopen("C:\\DATA.TXT", OF_READ);
  ASSERT_NE(reader, HFILE_ERROR);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(_lwrite(reader, "x", 1), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(_lclose(reader), 0);

  HFILE writer = _lopen("C:\\DATA.TXT", OF_WRITE);
  ASSERT_NE(writer, HFILE_ERROR);
  char byte = 0;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(_lread(writer, &byte, 1), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // OPEN_EXISTING keeps the content and the refused read moved nothing, so "xy" lands at offset 0
  // and the "c" stays.
  EXPECT_EQ(_lwrite(writer, "xy", 2), 2u);
  EXPECT_EQ(_lclose(writer), 0);
  EXPECT_EQ(m.Read("C:\\DATA.TXT"), "xyc");
}

TEST(LfileTest, FailuresGiveHfileError) {
  TempMachine m;
  m.Write("C:\\DATA.TXT", "abc");
  struct Case {
    const char* path;
    int mode;
    DWORD error;
  } cases[] = {
      {"C:\\MISSING.TXT", OF_READ, ERROR_FILE_NOT_FOUND},
      {"C:\\NO\\DATA.TXT", OF_READWRITE, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(_lopen(c.path, c.mode), HFILE_ERROR) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }

  HFILE file = _lopen("C:\\DATA.TXT", OF_READ);
  ASSERT_NE(file, HFILE_ERROR);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(_llseek(file, -1, FILE_BEGIN), HFILE_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(_lclose(file), 0);

  // A closed handle, and one that was never open, are refused.
  for (HFILE bad : {file, static_cast<HFILE>(12345), HFILE_ERROR}) {
    // Each value fails SlotOf in its own way: the closed one finds a null slot, 12345 gives index
    // 12329, past the table's end, and HFILE_ERROR (-1) gives -17. An _lopen placed before this
    // loop could get the closed number again, since Adopt reuses free slots.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(_lclose(bad), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(_llseek(bad, 0, FILE_BEGIN), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    char byte;
    EXPECT_EQ(_lread(bad, &byte, 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lwrite(bad, "x", 1), static_cast<UINT>(HFILE_ERROR));
  }
}

}  // namespace
