// SPDX-License-Identifier: MIT
// The install's journal gives back every change as it was journalled, whether kept as a name
// beside its folder's shared text or whole.
#include "tools/tidalix/undo_journal.h"

#include <gtest/gtest.h>

#include <vector>

namespace tidalix {
namespace {

// Puts every field of an entry into one string, so that a single comparison covers them all and a
// failure shows both entries in full.
std::string Text(const JournalEntry& e) {
  return std::to_string(e.kind) + "|" + e.path + "|" + (e.existed ? "existed" : "") + "|" + e.before + "|" +
         std::to_string(e.attributes) + "|" + std::to_string(e.root) + "|" + e.subkey + "|" + e.name + "|" +
         (e.old.exists ? "old" : "") + std::to_string(e.old.type) + e.old.data + "|" + std::to_string(e.raised);
}

TEST(Journal, GivesBackEveryChangeAsJournalledNewestLast) {
  JournalEntry value{JournalEntry::kValue};
  value.root = 0x80000002u;
  value.subkey = "Software\\P";
  value.name = "V";
  // The length is given so that the closing zero byte belongs to the data and has to come back
  // too.
  value.old = {true, 1, std::string("old\0", 4)};
  JournalEntry replaced{JournalEntry::kFile, "C:\\P\\README.TXT"};
  // This makes a file entry that push_back must keep whole, though its path could be split.
  replaced.existed = true;
  replaced.before = "the file as it was";
  replaced.attributes = 0x21;
  JournalEntry count{JournalEntry::kCount};
  count.root = 0x80000002u;
  count.name = "C:\\WINNT\\System32\\S.DLL";
  count.raised = -1;
  // The order exercises the two remembered folders: C.TXT finds "C:\P" in the second slot, then
  // "C:\Q" pushes it out, so D.TXT has it stored anew.
  const std::vector<JournalEntry> entries = {
      {JournalEntry::kFolder, "C:\\P"},
      {JournalEntry::kFile, "C:\\P\\A.EXE"},
      {JournalEntry::kFolder, "C:\\P\\Sub"},
      {JournalEntry::kFile, "C:\\P\\Sub\\B.TXT"},
      {JournalEntry::kFile, "C:\\P\\C.TXT"},  // back in the folder before
      {JournalEntry::kFolder, "C:\\Q\\Sub"},
      {JournalEntry::kFile, "C:\\P\\D.TXT"},  // a folder two back
      value,
      replaced,
      count,
      {JournalEntry::kFont, "C:\\WINNT\\Fonts\\F.TTF"},
      {JournalEntry::kServer, "C:\\P\\Sub\\S.DLL"},
      {JournalEntry::kFile, "C:\\"},
      {JournalEntry::kFile, "NAME.TXT"},  // no folder at all
      {JournalEntry::kFolder, "C:\\P\\Sub\\"},
  };
  Journal journal;
  for (const JournalEntry& e : entries) journal.push_back(e);
  ASSERT_EQ(journal.size(), entries.size());
  // Read back only after the last push, so that an entry disturbed by a later one would show.
  for (size_t k = 0; k < entries.size(); ++k) EXPECT_EQ(Text(journal[k]), Text(entries[k])) << k;
  // Drops the last record alone; the folder texts stay remembered, and the next push finds
  // "C:\P\Sub" among them.
  journal.pop_back();
  journal.push_back({JournalEntry::kFile, "C:\\P\\Sub\\E.TXT"});
  EXPECT_EQ(journal.size(), entries.size());
  EXPECT_EQ(journal[entries.size() - 1].path, "C:\\P\\Sub\\E.TXT");
  // An early entry still reads the same after the pop and the new push.
  EXPECT_EQ(journal[3].path, "C:\\P\\Sub\\B.TXT");
}

}  // namespace
}  // namespace tidalix
