// SPDX-License-Identifier: MIT
// The loader against crafted blocks: what a well-formed block loads into, every malformed block
// giving ERR_BAD_DATA with its message, cut blocks, and every allocation failing in turn.
#include <functional>

#include "common/paths.h"
#include "data/block_builder_test_util.h"
#include "shell/messages.h"

namespace {
using namespace blocktest;

class LoaderTest : public ProgramTest {
 protected:
  std::string Slot(int slot) { return GetMessageText(0, slot); }
  std::string BadDataText() { return "The uninstall information in " + std::string(kExe) + " is damaged."; }
  void ClearTranscript() { std::ofstream(transcript_, std::ios::trunc); }
};

const std::vector<FileRow> kFiles = {{".", "SAMPLE.EXE", 0},
                                     {".\\HELP", "SAMPLE.HLP", 0},
                                     {"C:\\WINNT\\System32", "SAMPLE.DLL", FE_SHARED | FE_SELFREG}};
const std::vector<ShortcutRow> kShortcuts = {{"C:\\Start\\Sample", "Sample.lnk"}, {"C:\\Start\\Sample", "Help.lnk"}};

TEST_F(LoaderTest, TypicalBlockLoadsWholeWithItsRegistryKeyInTheSpareSlot) {
  ASSERT_EQ(StartAndLoad(TypicalBlock(kFiles, kShortcuts, {{HKLM, kProductKey}})), 1);
  auto texts = TypicalTexts();
  for (int slot = 0; slot < 11; ++slot) EXPECT_EQ(Slot(slot), texts[slot]) << slot;
  EXPECT_EQ(Slot(11), "");
  ASSERT_EQ(UninstallData.FileCount, 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(UninstallData.Files[i]->Folder, kFiles[i].folder.c_str());
    EXPECT_STREQ(UninstallData.Files[i]->Name, kFiles[i].name.c_str());
    EXPECT_EQ(UninstallData.Files[i]->Flags, kFiles[i].flags);
  }
  ASSERT_EQ(UninstallData.ShortcutCount, 2u);
  EXPECT_STREQ(UninstallData.Shortcuts[1]->Folder, "C:\\Start\\Sample");
  EXPECT_STREQ(UninstallData.Shortcuts[1]->Name, "Help.lnk");
  ASSERT_EQ(UninstallData.RegKeyCount, 1u);
  EXPECT_EQ(UninstallData.RegKeys[0]->Root, HKLM);
  EXPECT_STREQ(UninstallData.RegKeys[0]->SubKey, kProductKey);
  EXPECT_TRUE(Kind("messagebox").empty());
  EXPECT_STREQ(ModulePath, kExe);

  ReleaseUninstallData();
  EXPECT_EQ(UninstallData.Files, nullptr);
  EXPECT_EQ(UninstallData.RegKeys, nullptr);
  EXPECT_EQ(UninstallData.FileCount, 3u);  // counts keep their values
  EXPECT_EQ(Slot(MSG_CAPTION), "");
}

struct Case {
  const char* name;
  std::string block;
  int loaded;  // what LoadUninstallData returns; 0 means ERR_BAD_DATA with its message
  std::function<void()> check;
};

std::string Messages() { return Chunk(TAG_MESSAGES, MessagesBody(TypicalTexts())); }

TEST_F(LoaderTest, CraftedBlocks) {
  const std::string files = Chunk(TAG_FILES, FilesBody({{".", "A.TXT", 1}}));
  auto oneFile = [] {
    ASSERT_EQ(UninstallData.FileCount, 1u);
    EXPECT_STREQ(UninstallData.Files[0]->Name, "A.TXT");
  };
  std::string bigFolder(300, 'f'), bigName(218, 'n');
  std::vector<Case> cases = {
      {"tags with high bits set",
       Chunk(0xABCD0000u | TAG_MESSAGES, MessagesBody(TypicalTexts())) + files + Chunk(0x12340000u | TAG_END, ""), 1,
       [&] {
         EXPECT_EQ(Slot(MSG_CAPTION), "Sample Uninstall");
         oneFile();
       }},
      {"TAG_END with a body ends the stream", Messages() + Chunk(TAG_END, "body") + "trailing junk", 1,
       [&] { EXPECT_EQ(UninstallData.Files, nullptr); }},
      {"unknown tag skipped by its Length", Messages() + Chunk(0x4444, "junk bytes") + files + End(), 1, oneFile},
      {"ListCount 3 reads list 0 only", Chunk(TAG_MESSAGES, MessagesBody({"cap", "confirm"}, 2)) + files + End(), 1,
       [&] {
         EXPECT_EQ(Slot(0), "cap");
         EXPECT_EQ(Slot(1), "confirm");
         EXPECT_EQ(Slot(2), "");
         oneFile();
       }},
      {"StringCount 0 leaves the table absent", Chunk(TAG_MESSAGES, U16(1) + U16(0)) + files + End(), 1,
       [&] {
         EXPECT_EQ(UninstallData.Messages.List, nullptr);
         oneFile();
       }},
      {"ListCount 0 leaves the table absent", Chunk(TAG_MESSAGES, U16(0) + "xx") + End(), 1,
       [&] { EXPECT_EQ(UninstallData.Messages.List, nullptr); }},
      {"an empty list 0 keeps the earlier table", Messages() + Chunk(TAG_MESSAGES, U16(1) + U16(0)) + End(), 1,
       [&] { EXPECT_EQ(Slot(2), "Sample has been removed."); }},
      {"Length larger than the body needs",
       Chunk(TAG_MESSAGES, MessagesBody({"cap"}) + std::string(10, 'Z')) + files + End(), 1,
       [&] {
         EXPECT_EQ(Slot(0), "cap");
         oneFile();
       }},
      {"known tag with Length 0 is not interpreted", Messages() + Chunk(TAG_REGKEYS, "") + End(), 1,
       [&] { EXPECT_EQ(UninstallData.RegKeys, nullptr); }},
      {"empty Folder and Name", Chunk(TAG_FILES, FilesBody({{"", "", 0}})) + End(), 1,
       [&] {
         ASSERT_NE(UninstallData.Files, nullptr);
         EXPECT_STREQ(UninstallData.Files[0]->Folder, "");
         EXPECT_STREQ(UninstallData.Files[0]->Name, "");
       }},
      {"texts filling the staging buffer",
       Chunk(TAG_FILES, FilesBody({{bigFolder, bigName, 0}})) +
           Chunk(TAG_REGKEYS, RegKeysBody({{HKLM, std::string(519, 'k')}})) + End(),
       1,
       [&] {
         ASSERT_NE(UninstallData.Files, nullptr);
         EXPECT_EQ(std::string(UninstallData.Files[0]->Name), bigName);
         EXPECT_EQ(std::strlen(UninstallData.RegKeys[0]->SubKey), 519u);
       }},
      {"TAG_REGKEY without TAG_REGKEYS is kept", Chunk(TAG_REGKEY, KeyRecord({HKCU, "Software\\A"})) + End(), 1,
       [&] {
         ASSERT_EQ(UninstallData.RegKeyCount, 1u);
         EXPECT_EQ(UninstallData.RegKeys[0]->Root, HKCU);
         EXPECT_STREQ(UninstallData.RegKeys[0]->SubKey, "Software\\A");
       }},
      {"a fourth and fifth TAG_REGKEY grow the array",
       Chunk(TAG_REGKEYS, RegKeysBody({{HKLM, "K0"}})) + Chunk(TAG_REGKEY, KeyRecord({HKLM, "K1"})) +
           Chunk(TAG_REGKEY, KeyRecord({HKLM, "K2"})) + Chunk(TAG_REGKEY, KeyRecord({HKLM, "K3"})) +
           Chunk(TAG_REGKEY, KeyRecord({HKLM, "K4"})) + Chunk(TAG_REGKEY, KeyRecord({HKLM, "K5"})) + End(),
       1,
       [&] {
         ASSERT_EQ(UninstallData.RegKeyCount, 6u);
         for (int i = 0; i < 6; ++i) EXPECT_EQ(std::string(UninstallData.RegKeys[i]->SubKey), "K" + std::to_string(i));
       }},
      {"a repeated chunk replaces what the earlier one loaded",
       Chunk(TAG_FILES, FilesBody({{".", "OLD1", 0}, {".", "OLD2", 0}})) + files +
           Chunk(TAG_REGKEYS, RegKeysBody({{HKLM, "OLD"}})) + Chunk(TAG_REGKEY, KeyRecord({HKLM, "DROPPED"})) +
           Chunk(TAG_REGKEYS, RegKeysBody({{HKCU, "NEW"}})) + End(),
       1,
       [&] {
         oneFile();
         ASSERT_EQ(UninstallData.RegKeyCount, 1u);
         EXPECT_STREQ(UninstallData.RegKeys[0]->SubKey, "NEW");
       }},
      {"a stream without TAG_END", Messages() + files, 0, nullptr},
      {"Offset at the end of the file", "", 0, nullptr},
      {"Length reaching past the end", Messages() + U32(TAG_FILES) + U32(1000) + FilesBody({{".", "A", 0}}), 0,
       nullptr},
      {"file count larger than the chunk holds",
       Messages() + Chunk(TAG_FILES, U32(4) + FilesBody({{".", "A", 0}}).substr(4)) + End(), 0, nullptr},
      {"shortcut count larger than the chunk holds",
       Messages() + Chunk(TAG_SHORTCUTS, U32(0x40000000) + Text("C:\\X") + Text("Y")) + End(), 0, nullptr},
      {"registry count larger than the chunk holds",
       Messages() + Chunk(TAG_REGKEYS, U32(2) + KeyRecord({HKLM, "K"})) + End(), 0, nullptr},
      {"message count larger than the chunk holds",
       Chunk(TAG_MESSAGES, MessagesBody(TypicalTexts())) + Chunk(TAG_MESSAGES, U16(1) + U16(500) + Text("a")) + End(),
       0, nullptr},
      {"Folder and Name longer than the staging buffer",
       Messages() + Chunk(TAG_FILES, FilesBody({{bigFolder, bigName + "n", 0}})) + End(), 0, nullptr},
      {"SubKey longer than the staging buffer",
       Messages() + Chunk(TAG_REGKEYS, RegKeysBody({{HKLM, std::string(520, 'k')}})) + End(), 0, nullptr},
      {"TAG_REGKEY too short for a record", Messages() + Chunk(TAG_REGKEY, U32(HKLM)) + End(), 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTranscript();
    EXPECT_EQ(StartAndLoad(c.block), c.loaded);
    auto boxes = Kind("messagebox");
    if (c.loaded) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      // Every failing case above has read the message chunk first, except the empty stream.
      bool haveTexts = !c.block.empty();
      EXPECT_EQ(boxes[0]["text"], haveTexts ? BadDataText() : "");
      EXPECT_EQ(boxes[0]["caption"], haveTexts ? "Sample Uninstall" : "");
      EXPECT_EQ(boxes[0]["owner"], false);
      EXPECT_EQ(boxes[0]["style"], MB_ICONINFORMATION);
    }
    if (c.check) c.check();
    Finish();
  }
}

TEST_F(LoaderTest, MissingBlockOrUnreadableFileFailsSilently) {
  Start();
  // No block attached.
  EXPECT_EQ(LoadUninstallData(), 0);
  // A block offset but the executable's file missing.
  DataLocator.Offset = 4;
  platform::SetModulePath("C:\\Nowhere\\GONE.EXE");
  EXPECT_EQ(LoadUninstallData(), 0);
  EXPECT_TRUE(Kind("messagebox").empty());
}

TEST_F(LoaderTest, CutAtEveryLengthLoadsNothingButBadData) {
  const std::string block = TypicalBlock(kFiles, kShortcuts, {{HKLM, kProductKey}});
  const size_t messagesEnd = Messages().size();
  for (size_t n = block.size(); n-- > 0;) {
    SCOPED_TRACE(n);
    ClearTranscript();
    ASSERT_EQ(StartAndLoad(block.substr(0, n)), 0);
    auto boxes = Kind("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["text"], n >= messagesEnd ? BadDataText() : "");
    Finish();
  }
}

TEST_F(LoaderTest, EveryAllocationFailingInTurn) {
  const std::string block = TypicalBlock(kFiles, kShortcuts, {{HKLM, kProductKey}});
  // One failure is absorbed by the retry after compacting the heap: the load is whole.
  for (unsigned n = 1; n < 40; ++n) {
    SCOPED_TRACE(n);
    Attach(block);
    Start();
    platform::FailNthCall(platform::HC_ALLOC, n);
    ASSERT_EQ(LoadUninstallData(), 1);
    EXPECT_EQ(UninstallData.RegKeyCount, 1u);
    EXPECT_EQ(GetMessageText(0, MSG_ASK_SHARED), TypicalTexts()[10]);
    platform::FailNthCall(platform::HC_ALLOC, 0);
    Finish();
  }
  // From the Nth allocation on, everything fails: ERR_NO_MEMORY, and its report cannot get a
  // buffer either, so nothing is shown. What was loaded is released without a leak.
  bool reachedEnd = false;
  for (unsigned n = 1; n < 200 && !reachedEnd; ++n) {
    SCOPED_TRACE(n);
    ClearTranscript();
    Attach(block);
    Start();
    platform::FailNthCall(platform::HC_ALLOC, n, true);
    int loaded = LoadUninstallData();
    platform::FailNthCall(platform::HC_ALLOC, 0);
    if (loaded == 1) {
      reachedEnd = true;
      EXPECT_GT(n, 10u);  // the typical block takes more allocations than that
    } else {
      EXPECT_TRUE(Kind("messagebox").empty());
    }
    Finish();
  }
  EXPECT_TRUE(reachedEnd);
}

}  // namespace
