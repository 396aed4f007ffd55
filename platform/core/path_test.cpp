// The path resolver against a temporary machine.
#include "platform/core/path.h"

#include <gtest/gtest.h>

#include "platform/testing/testing.h"

using platform::testing::TempMachine;

TEST(ResolvePath, FindsComponentsWithoutRegardToCase) {
  TempMachine m;
  m.Write("C:\\Program Files\\Sample Tools\\README.TXT", "x");
  platform::ResolvedPath r;
  ASSERT_EQ(0u, platform::ResolvePath("c:\\program files\\SAMPLE tools\\readme.txt", &r));
  EXPECT_TRUE(r.exists);
  EXPECT_EQ("C:\\Program Files\\Sample Tools\\README.TXT", r.windows);
}
