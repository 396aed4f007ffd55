// The batch text and its quoting, down to the edge of the 780-byte buffer.
#include "selfdelete/batch_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

TEST(ComposeBatchText, FillsTheBufferToItsLastByteAndNeverBeyond) {
  // 63 bytes of the format, twice the executable, once the folder: 779 is the longest text.
  for (int folderLength : {116, 117}) {
    std::string exe = "C:\\" + std::string(297, 'E');  // 300 bytes
    std::string folder = "C:\\" + std::string(static_cast<size_t>(folderLength - 3), 'F');
    char text[BATCH_TEXT_SIZE + 16];
    std::memset(text, 0x55, sizeof text);
    int length = ComposeBatchText(text, exe.c_str(), folder.c_str());
    if (folderLength == 116) {
      EXPECT_EQ(length, 779);
      EXPECT_EQ(std::string(text), "@echo off\r\n:Repeat\r\ndel " + exe + "\r\nif exist " + exe + " goto Repeat\r\nrmdir " +
                                       folder + "\r\n@cls\r\n");
    } else {
      EXPECT_EQ(length, -1);
    }
    for (size_t i = BATCH_TEXT_SIZE; i < sizeof text; ++i) ASSERT_EQ(text[i], 0x55) << "written past the buffer";
  }
}

}  // namespace
