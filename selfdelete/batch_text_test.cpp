// SPDX-License-Identifier: MIT
// The batch text and its quoting, down to the edge of the 780-byte buffer.
#include "selfdelete/batch_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "windows.h"

namespace {

TEST(QuoteBatchPath, QuotesOnlyWhatTheInterpreterWouldSplitOrExpand) {
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {
      {"C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE", "C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE"},
      {"C:\\Program Files\\X.EXE", "\"C:\\Program Files\\X.EXE\""},
      {"C:\\A&B\\X.EXE", "\"C:\\A&B\\X.EXE\""},
      {"C:\\50%\\X.EXE", "\"C:\\50%%\\X.EXE\""},
      {"C:\\%%\\X", "\"C:\\%%%%\\X\""},
      {"C:\\a^b", "\"C:\\a^b\""},
      {"C:\\a(b)", "\"C:\\a(b)\""},
      {"C:\\a,b;c=d", "\"C:\\a,b;c=d\""},
      {"C:\\a|b<c>d", "\"C:\\a|b<c>d\""},
      {"C:\\a!b#c~1", "C:\\a!b#c~1"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[BATCH_TEXT_SIZE];
    EXPECT_EQ(QuoteBatchPath(c.path, out, sizeof out), static_cast<int>(std::string(c.text).size())) << c.path;
    EXPECT_STREQ(out, c.text);
  }
}

TEST(QuoteBatchPath, RefusesAnOutputThatDoesNotFit) {
  char out[8];
  EXPECT_EQ(QuoteBatchPath("C:\\ABCD", out, 8), 7);  // seven bytes and the zero
  EXPECT_EQ(QuoteBatchPath("C:\\ABCDE", out, 8), -1);
  EXPECT_EQ(QuoteBatchPath("C:\\A B", out, 8), -1);  // "C:\A B" needs eight and the zero
  EXPECT_STREQ(out, "");
}

std::string Batch(const std::string& exe, const std::string& folder, const std::string& marker,
                  const std::string& nul) {
  return "@echo off\r\n:Wait\r\nrmdir " + marker + "\r\nif exist " + nul + " goto Wait\r\ndel " + exe +
         "\r\nif exist " + exe + " del " + exe + "\r\nif exist " + exe + " del " + exe + "\r\nrmdir " + folder +
         "\r\n@cls\r\n";
}

// The batch waits while the marker folder is there, then tries the deletion three times and
// ends: no line of it jumps back once the marker is gone.
TEST(ComposeBatchText, WaitsForTheMarkerThenTriesABoundedNumberOfTimes) {
  struct Case {
    const char* exe;
    const char* folder;
    const char* marker;
    std::string text;
  } cases[] = {
      {"C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE", "C:\\PROGRA~1\\SAMPLE~1", "C:\\Delme.run",
       Batch("C:\\PROGRA~1\\SAMPLE~1\\REMOVER.EXE", "C:\\PROGRA~1\\SAMPLE~1", "C:\\Delme.run", "C:\\Delme.run\\NUL")},
      {"C:\\Tools & 100%\\X.EXE", "C:\\Tools & 100%", "C:\\My Work\\Delme1.run",
       Batch("\"C:\\Tools & 100%%\\X.EXE\"", "\"C:\\Tools & 100%%\"", "\"C:\\My Work\\Delme1.run\"",
             "\"C:\\My Work\\Delme1.run\\NUL\"")},
  };
  for (const Case& c : cases) {
    char text[BATCH_TEXT_SIZE];
    EXPECT_EQ(ComposeBatchText(text, c.exe, c.folder, c.marker), static_cast<int>(c.text.size()));
    EXPECT_EQ(std::string(text), c.text);
  }
}

TEST(ComposeBatchText, TakesEveryPathUpToItsLimitAndNeverWritesBeyond) {
  // Quoted, a path takes at most BATCH_PATH_SIZE - 1 bytes: "C:\ " and 517 more, in quotes.
  const std::string longest = "C:\\ " + std::string(517, 'E');
  const std::string marker = "C:\\" + std::string(MAX_PATH - 4 - 3, 'M');  // with "\\NUL" still within the limit
  struct Case {
    const char* what;
    std::string exe, folder, marker;
    bool fits;
  } cases[] = {
      {"every path at its limit", longest, longest, marker, true},
      {"the executable one byte over", longest + "E", longest, marker, false},
      {"the folder one byte over", longest, longest + "F", marker, false},
      {"the marker at the path limit", longest, longest, marker + "MMMM", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char text[BATCH_TEXT_SIZE + 16];
    std::memset(text, 0x55, sizeof text);
    int length = ComposeBatchText(text, c.exe.c_str(), c.folder.c_str(), c.marker.c_str());
    if (c.fits) {
      std::string q = "\"" + c.exe + "\"";
      std::string want = Batch(q, "\"" + c.folder + "\"", c.marker, c.marker + "\\NUL");
      EXPECT_EQ(length, static_cast<int>(want.size()));
      EXPECT_EQ(std::string(text), want);
    } else {
      EXPECT_EQ(length, -1);
      EXPECT_EQ(text[0], 0);
    }
    for (size_t i = BATCH_TEXT_SIZE; i < sizeof text; ++i) ASSERT_EQ(text[i], 0x55) << "written past the buffer";
  }
}

// A batch in the user's temporary folder deletes itself as its last line, its path quoted as the
// others are; with every other path at its limit it still fits, and a failed text stays failed.
TEST(AppendBatchSelfDeletion, EndsTheTextWithTheBatchsOwnDeletion) {
  char text[BATCH_TEXT_SIZE + 16];
  const std::string base = Batch("C:\\X.EXE", "C:\\X", "C:\\T\\Delme.run", "C:\\T\\Delme.run\\NUL");
  int length = ComposeBatchText(text, "C:\\X.EXE", "C:\\X", "C:\\T\\Delme.run");
  EXPECT_EQ(AppendBatchSelfDeletion(text, length, "C:\\T\\Delme.bat"), static_cast<int>(base.size()) + 20);
  EXPECT_EQ(std::string(text), base + "del C:\\T\\Delme.bat\r\n");
  length = ComposeBatchText(text, "C:\\X.EXE", "C:\\X", "C:\\T\\Delme.run");
  AppendBatchSelfDeletion(text, length, "C:\\My Temp\\Delme1.bat");
  EXPECT_EQ(std::string(text), base + "del \"C:\\My Temp\\Delme1.bat\"\r\n");

  const std::string longest = "C:\\ " + std::string(517, 'E');
  const std::string marker = "C:\\" + std::string(MAX_PATH - 4 - 3, 'M');
  std::memset(text, 0x55, sizeof text);
  length = ComposeBatchText(text, longest.c_str(), longest.c_str(), marker.c_str());
  ASSERT_GT(length, 0);
  EXPECT_GT(AppendBatchSelfDeletion(text, length, longest.c_str()), length);
  for (size_t i = BATCH_TEXT_SIZE; i < sizeof text; ++i) ASSERT_EQ(text[i], 0x55) << "written past the buffer";
  text[0] = 0;
  EXPECT_EQ(AppendBatchSelfDeletion(text, -1, "C:\\T\\Delme.bat"), -1);
  EXPECT_EQ(text[0], 0);
}

}  // namespace
