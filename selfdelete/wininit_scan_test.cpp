// SPDX-License-Identifier: MIT
// The scan for this run's xyz= entry of WININIT.INI.
#include "selfdelete/wininit_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the scan over a table of small INI texts and compares the returned offset, or -1, with the
// expected one. Most rows that expect -1 break a single condition of a match, such as the section,
// the key or the end of the path.
TEST(FindRenameEntry, MatchesOnlyAWholeLineOfTheRenameSection) {
  struct Case {
    const char* what;
    std::string block;
    // Byte offset of the "x", counting CR and LF: in the second-section row 10 + 9 + 18 + 10 bytes
    // precede the entry, hence 47.
    long at;
  } cases[] = {
      {"the only line", "[Rename]\r\nxyz=C:\\Delme.bat\r\n", 10},
      {"at the end without a line end", "[Rename]\r\nxyz=C:\\Delme.bat", 10},
      {"after other entries", "[Rename]\r\nNUL=C:\\A\r\nxyz=C:\\Delme.bat\r\n", 20},
      {"section name in another case", "[rename]\nxyz=C:\\Delme.bat\n", 9},
      {"a second Rename section", "[Rename]\r\n[Other]\r\nxyz=C:\\Delme.bat\r\n[RENAME]\r\nxyz=C:\\Delme.bat\r\n", 47},
      {"a longer key", "[Rename]\r\nabcxyz=C:\\Delme.bat\r\n", -1},
      {"another section", "[Other]\r\nxyz=C:\\Delme.bat\r\n", -1},
      {"before any section", "xyz=C:\\Delme.bat\r\n[Rename]\r\n", -1},
      {"a longer value", "[Rename]\r\nxyz=C:\\Delme.bat.old\r\n", -1},
      {"a value in another case", "[Rename]\r\nxyz=c:\\delme.bat\r\n", -1},
      {"an upper-case key", "[Rename]\r\nXYZ=C:\\Delme.bat\r\n", -1},
      {"cut inside the path", "[Rename]\r\nxyz=C:\\Delme.b", -1},
      {"near misses first, then the entry",
       "[Other]\r\nabcxyz=C:\\Delme.bat\r\n[Rename]\r\nxyz=C:\\Delme.bat.old\r\nxyz=C:\\Delme.bat\r\n", 62},
      {"empty", "", -1},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT lets the later rows run after a mismatch.
    EXPECT_EQ(FindRenameEntry(c.block.data(), static_cast<long>(c.block.size()), "C:\\Delme.bat"), c.at) << c.what;
  }
}

}  // namespace
