// SPDX-License-Identifier: MIT
// The command-line scan: which lines make the run silent or unattended, and name a log file.
#include <gtest/gtest.h>

#include <string>

#include "shell/globals.h"
#include "shell/run_log.h"
#include "shell/shell.h"

namespace {

TEST(CommandLineScan, SilentSwitchByFirstLetter) {
  struct Row {
    const char* line;
    int silent;
  };
  const Row rows[] = {
      {nullptr, 0}, {"", 0},       {"   ", 0},   {"/x", 1},   {"-X", 1},         {"/Xanything", 1}, {"-xyz", 1},
      {"  /x", 1},  {"/a /x", 1},  {"/a-x", 1},  {"-a/X", 1}, {"/quiet  -x", 1}, {"x", 0},          {"word /x", 0},
      {"//x", 0},   {"/", 0},      {"-", 0},     {"/a /", 0}, {"/a -", 0},       {"/a word /x", 0}, {"/y", 0},
      {"\t/x", 0},  {"/a\t/x", 1}, {"/\xd8", 0}, {"/x\t", 1},
  };
  for (const Row& row : rows) {
    SilentMode = 0;
    ScanCommandLine(row.line);
    EXPECT_EQ(SilentMode, row.silent) << (row.line ? row.line : "(null)");
  }
}

// S makes the run unattended by its first letter, as X makes it silent, and the two go
// together; L takes the log file's name after an "=", up to a blank or between double quotes,
// whatever "-" or "/" the name holds.
TEST(CommandLineScan, UnattendedSwitchAndLogFile) {
  struct Row {
    const char* line;
    int silent, unattended;
    const char* log;
  };
  const Row rows[] = {
      {"/S", 0, 1, ""},
      {"-s", 0, 1, ""},
      {"/Silent", 0, 1, ""},
      {"/S /X", 1, 1, ""},
      {"word /S", 0, 0, ""},
      {"/LOG=C:\\u.log", 0, 0, "C:\\u.log"},
      {"/S /log=C:\\a-b\\x/y.log /X", 1, 1, "C:\\a-b\\x/y.log"},
      {"/LOG=\"C:\\My Logs\\u.log\" /S", 0, 1, "C:\\My Logs\\u.log"},
      {"/LOG=\"C:\\unclosed", 0, 0, "C:\\unclosed"},
      {"/L", 0, 0, ""},
      {"/LOG /S", 0, 1, ""},
      {"/LOG= /S", 0, 1, ""},
  };
  for (const Row& row : rows) {
    SilentMode = 0;
    UnattendedMode = 0;
    LogFileName[0] = '\0';
    ScanCommandLine(row.line);
    EXPECT_EQ(SilentMode, row.silent) << row.line;
    EXPECT_EQ(UnattendedMode, row.unattended) << row.line;
    EXPECT_STREQ(LogFileName, row.log) << row.line;
  }
  // A name longer than the path limit names no file.
  std::string line = "/LOG=C:\\" + std::string(MAX_PATH, 'a') + " /S";
  LogFileName[0] = '\0';
  UnattendedMode = 0;
  ScanCommandLine(line.c_str());
  EXPECT_STREQ(LogFileName, "");
  EXPECT_EQ(UnattendedMode, 1);
}

}  // namespace
