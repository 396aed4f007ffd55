// SPDX-License-Identifier: MIT
// Environment variables, the command line and ExitProcess.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/process.h"
#include "windows.h"

namespace {

TEST(EnvironmentTest, SetGetAndDeleteWithNamesMatchedWithoutCase) {
  ASSERT_TRUE(SetEnvironmentVariableA("TidalixProbe", "C:\\TEMP"));
  char buffer[64];
  // Filler without a NUL, so the string comparison passes only if the call wrote the terminator
  // itself.
  std::memset(buffer, 'Z', sizeof buffer);
  SetLastError(0xdeadbeef);
  // No exact spelling exists, so the lookup falls to the caseless scan of the environment;
  // "C:\TEMP" counts 7 without its NUL.
  EXPECT_EQ(GetEnvironmentVariableA("TIDALIXPROBE", buffer, sizeof buffer), 7u);
  EXPECT_STREQ(buffer, "C:\\TEMP");
  // Success leaves the last error untouched, so the sentinel survives.
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);

  // Setting under another spelling replaces the one variable.
  ASSERT_TRUE(SetEnvironmentVariableA("tidalixprobe", "D:\\"));
  // The variable kept its first spelling, so this name still matches and yields the 3 characters
  // of the new value.
  EXPECT_EQ(GetEnvironmentVariableA("TidalixProbe", buffer, sizeof buffer), 3u);
  EXPECT_STREQ(buffer, "D:\\");

  ASSERT_TRUE(SetEnvironmentVariableA("TIDALIXPROBE", nullptr));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetEnvironmentVariableA("TidalixProbe", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  // Deleting a variable that is not there succeeds.
  EXPECT_TRUE(SetEnvironmentVariableA("TidalixProbe", nullptr));
}

TEST(EnvironmentTest, SmallBufferGetsTheSizeNeeded) {
  ASSERT_TRUE(SetEnvironmentVariableA("TIDALIX_SIZE_PROBE", "12345"));
  char buffer[8];
  std::memset(buffer, 'Z', sizeof buffer);
  // A size equal to the length leaves no room for the NUL: 5 <= 5, so the result is 5 + 1.
  EXPECT_EQ(GetEnvironmentVariableA("TIDALIX_SIZE_PROBE", buffer, 5), 6u);  // value and NUL
  EXPECT_EQ(GetEnvironmentVariableA("TIDALIX_SIZE_PROBE", nullptr, 0), 6u);
  EXPECT_EQ(GetEnvironmentVariableA("TIDALIX_SIZE_PROBE", buffer, 6), 5u);
  EXPECT_STREQ(buffer, "12345");
  // The environment belongs to the whole process, so the probe is removed before other tests run.
  SetEnvironmentVariableA("TIDALIX_SIZE_PROBE", nullptr);
}

TEST(EnvironmentTest, NameWithEqualsSignIsRefused) {
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetEnvironmentVariableA("", "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(EnvironmentTest, CommandLineIsTheRecordedOneInAStableBuffer) {
  // A copy, because the recorded line is process-wide and is put back at the end.
  std::string saved = platform::CommandLine();
  platform::SetCommandLine("REMOVER.EXE /X \"two words\"");
  char* line = GetCommandLineA();
  EXPECT_STREQ(line, "REMOVER.EXE /X \"two words\"");
  // Compares addresses, not text: the static string is reassigned only when the recorded line
  // differs.
  EXPECT_EQ(GetCommandLineA(), line);
  platform::SetCommandLine(saved);
}

TEST(EnvironmentDeathTest, ExitProcessEndsWithTheCode) {
  EXPECT_EXIT(ExitProcess(3), ::testing::ExitedWithCode(3), "");
  // The host keeps only the low byte of an exit status: 0xFFFFFFFF becomes 0xFF, 255.
  EXPECT_EXIT(ExitProcess(static_cast<UINT>(-1)), ::testing::ExitedWithCode(255), "");
}

}  // namespace
