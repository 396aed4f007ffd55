// SPDX-License-Identifier: MIT
// Reading snapshot texts back, and the lines their differences are told in.
#include "tools/tidalix/snapshot.h"

#include <gtest/gtest.h>

namespace tidalix {
namespace {

const char kHead[] = "tidalix snapshot 1\n";

TEST(ParseSnapshot, ReadsWhatItWritesAndRefusesEntriesItCouldNotWriteBack) {
  Snapshot s;
  std::string error;
  ASSERT_TRUE(ParseSnapshot(std::string(kHead) + "folder C:\\P\\\n"
                                                 "file C:\\P\\A.TXT size=3 ro=no fnv=0a\n"
                                                 "key [HKEY_CURRENT_USER\\K]\n"
                                                 "value [HKEY_CURRENT_USER\\K] \"n\"=\"v\"\n",
                            &s, &error))
      << error;
  Snapshot again;
  ASSERT_TRUE(ParseSnapshot(SnapshotText(s), &again, &error)) << error;
  EXPECT_EQ(again.files, s.files);
  EXPECT_EQ(again.registry, s.registry);

  struct {
    const char* line;
    const char* error;
  } refused[] = {
      {"file size=1 ro=no fnv=0a", "line 2: a file without its path"},
      {"file C:\\A ro=no", "line 2: a file without its size"},
      // Read as a key, it would be written back as a value named "n" of the key [K].
      {"key [HKEY_CURRENT_USER\\K] \"n\"=\"v\"", "line 2: a key that is not [KEY]"},
      {"key [HKEY_CURRENT_USER\\K", "line 2: a key that is not [KEY]"},
      // Read as a value, its second part would be taken for a key of its own.
      {"value [HKEY_CURRENT_USER\\K] [HKEY_CURRENT_USER\\L] @=\"v\"", "line 2: a value that is not \"name\"=data"},
      {"value [HKEY_CURRENT_USER\\K] ", "line 2: a value that is not \"name\"=data"},
      {"value [HKEY_CURRENT_USER\\K]", "line 2: a value without its key"},
      // Read as REGEDIT4 text, the CR would be dropped and the value read back other than it was.
      {"value [HKEY_CURRENT_USER\\K] \"n\"=\"v\"\r", "line 2: a value that ends in CR (its data is written in hex)"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(ParseSnapshot(std::string(kHead) + c.line + "\n", &s, &error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

TEST(ChangeLine, TellsAFileChangeEvenWithoutItsDigest) {
  struct {
    const char* before;
    const char* after;
    const char* line;
  } cases[] = {
      {"size=3 ro=no fnv=0a", "size=3 ro=yes fnv=0a", "  ~ C:\\A (made read-only)"},
      {"size=3 ro=yes fnv=0a", "size=3 ro=no fnv=0a", "  ~ C:\\A (made writable)"},
      {"size=3 ro=no fnv=0a", "size=4 ro=no fnv=0b", "  ~ C:\\A (content changed, size=3 -> size=4)"},
      // A snapshot written by hand: no digest to tell that the content stayed.
      {"size=3 ro=yes", "size=3 ro=no", "  ~ C:\\A (content changed, size=3 -> size=3)"},
      {"size=3 ro=yes fnv=0a", "size=3 ro=no", "  ~ C:\\A (content changed, size=3 -> size=3)"},
  };
  for (const auto& c : cases) {
    Change change{'~', false, "C:\\A", c.before, c.after, 0};
    EXPECT_EQ(ChangeLine(change), c.line) << c.before << " -> " << c.after;
  }
}

}  // namespace
}  // namespace tidalix
