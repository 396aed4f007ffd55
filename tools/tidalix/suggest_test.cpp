// SPDX-License-Identifier: MIT
// The edit distance and the nearest name behind "did you mean".
#include "tools/tidalix/suggest.h"

#include <gtest/gtest.h>

namespace tidalix {
namespace {

TEST(EditDistance, CountsInsertionsDeletionsSubstitutionsAndSwaps) {
  struct {
    const char* a;
    const char* b;
    size_t distance;
  } cases[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"install", "install", 0},
      {"instal", "install", 1},
      {"machnie", "machine", 1} /* a swap */,
      {"prodcut", "product", 1},
      {"kitten", "sitting", 3},
      {"NT", "nt", 0} /* case of A-Z */,
      {"\xC3\x9C", "\xC3\xBC", 1} /* only A-Z fold */,
      {"abc", "", 3},
      {"ca", "abc", 3} /* no edit of a swapped pair */,
  };
  for (const auto& c : cases) EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

TEST(Nearest, NamesTheMeantWordAndNothingFarOff) {
  std::vector<std::string> commands = {"machine",   "run",  "hold", "reg",    "programs",
                                       "uninstall", "pack", "dump", "install"};
  struct {
    const char* word;
    const char* nearest;
  } cases[] = {
      {"instal", "install"},
      {"unistall", "uninstall"},
      {"porgrams", "programs"},
      {"mahcine", "machine"},
      {"dmup", "dump"},
      {"inst", "install"},
      {"xyz", ""},
      {"", ""},
      {"r", ""} /* too short to guess */,
      {"install", ""} /* the word itself is no suggestion */,
      {"totallydifferent", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Nearest(c.word, commands), c.nearest) << c.word;
  EXPECT_EQ(DidYouMean("--machnie", {"--machine", "--help"}), "; did you mean \"--machine\"?");
  EXPECT_EQ(DidYouMean("--zzzzzz", {"--machine", "--help"}), "");
}

}  // namespace
}  // namespace tidalix
