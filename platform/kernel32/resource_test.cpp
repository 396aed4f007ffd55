// SPDX-License-Identifier: MIT
// FindResourceA and its family in a program built without a resource script: the image has no
// resource section at all.
#include <gtest/gtest.h>

#include "windows.h"

namespace {

TEST(ResourcesWithoutScript, NoResourceIsFound) {
  for (LPCSTR type : {RT_DIALOG, RT_GROUP_ICON, RT_ICON}) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(109), type), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  }
  SetLastError(0xdeadbeef);
  EXPECT_EQ(FindResourceA(nullptr, nullptr, RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

}  // namespace
