// SPDX-License-Identifier: MIT
// The invariant check: in the sanitizer and fuzzing builds a broken invariant stops the process
// with its file, line and text; elsewhere its condition is never evaluated.
#include "platform/core/invariant.h"

#include <gtest/gtest.h>

namespace {

TEST(Invariant, ABrokenOneStopsWithItsPlaceAndTextWhereChecksAreOn) {
  int evaluated = 0;
  auto holds = [&evaluated](bool value) {
    ++evaluated;
    return value;
  };
  TIDALIX_ASSERT(holds(true));
#if defined(TIDALIX_ASSERTS) && TIDALIX_ASSERTS
  EXPECT_EQ(1, evaluated);
  EXPECT_DEATH(TIDALIX_ASSERT(holds(1 + 1 == 3)),
               "invariant_test\\.cpp:[0-9]+: invariant broken: holds\\(1 \\+ 1 == 3\\)");
#else
  TIDALIX_ASSERT(holds(false));
  EXPECT_EQ(0, evaluated);
#endif
}

}  // namespace
