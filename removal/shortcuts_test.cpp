// SPDX-License-Identifier: MIT
// The shortcut pass: each shortcut deleted and its folder tried after it.
#include "removal/shortcuts.h"

#include "removal/removal_test_util.h"

namespace {
using namespace blocktest;

class ShortcutsTest : public RemovalTest {};

TEST_F(ShortcutsTest, GroupGoesWithItsLastShortcut) {
  const std::string group = "C:\\Start Menu\\Programs\\Sample";
  M().Write(group + "\\Sample.lnk", "l");
  M().Write(group + "\\Help.lnk", "l");
  M().Write("C:\\Start Menu\\Programs\\Other\\Keep.lnk", "l");
  M().MakeFolder("C:\\Lonely");
  M().Write("C:\\REL.LNK", "l");  // an empty Folder: the name relative to the current directory
  Load({}, {{group, "Sample.lnk"},
            {group, "Help.lnk"},
            {"C:\\Lonely", ""},
            {"C:\\Start Menu\\Programs\\Other", "Gone.lnk"},
            {"", "REL.LNK"}});
  platform::ResetHostCalls();
  RemoveShortcuts();
  EXPECT_FALSE(M().Exists(group));
  EXPECT_FALSE(M().Exists("C:\\Lonely"));
  EXPECT_TRUE(M().Exists("C:\\Start Menu\\Programs\\Other\\Keep.lnk"));
  EXPECT_FALSE(M().Exists("C:\\REL.LNK"));
  // One folder attempt per entry with a Folder: the group is tried after each of its shortcuts.
  EXPECT_EQ(platform::HostCallCount(platform::HC_RMDIR), 4u);
}

TEST_F(ShortcutsTest, FolderIsUsedAsStoredNotResolved) {
  M().Write(In("DOT.LNK"), "l");
  M().Write("C:\\DOT.LNK", "l");
  Load({}, {{".", "DOT.LNK"}});
  RemoveShortcuts();
  // "." is the current directory here (C:\), not the install folder.
  EXPECT_TRUE(M().Exists(In("DOT.LNK")));
  EXPECT_FALSE(M().Exists("C:\\DOT.LNK"));
}

TEST_F(ShortcutsTest, PathTooLongForTheBufferIsSkipped) {
  const std::string folder = "C:\\" + std::string(240, 'S');
  M().Write("C:\\AFTER.LNK", "l");
  Load({}, {{folder, std::string(30, 'n') + ".lnk"}, {"C:\\", "AFTER.LNK"}});
  RemoveShortcuts();
  EXPECT_FALSE(M().Exists("C:\\AFTER.LNK"));
}

}  // namespace
