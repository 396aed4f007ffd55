// The command-line scan: which lines make the run silent.
#include <gtest/gtest.h>

#include "shell/globals.h"
#include "shell/shell.h"

namespace {

TEST(CommandLineScan, SilentSwitchByFirstLetter) {
  struct Row {
    const char* line;
    int silent;
  };
  const Row rows[] = {
      {nullptr, 0},       {"", 0},           {"   ", 0},          {"/x", 1},         {"-X", 1},
      {"/Xanything", 1},  {"-xyz", 1},       {"  /x", 1},        {"/a /x", 1},      {"/a-x", 1},
      {"-a/X", 1},        {"/quiet  -x", 1}, {"x", 0},           {"word /x", 0},    {"//x", 0},
      {"/", 0},           {"-", 0},          {"/a /", 0},        {"/a -", 0},       {"/a word /x", 0},
      {"/y", 0},          {"\t/x", 0},       {"/a\t/x", 1},      {"/\xd8", 0},      {"/x\t", 1},
  };
  for (const Row& row : rows) {
    SilentMode = 0;
    ScanCommandLine(row.line);
    EXPECT_EQ(SilentMode, row.silent) << (row.line ? row.line : "(null)");
  }
}

}  // namespace
