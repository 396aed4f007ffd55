// SPDX-License-Identifier: MIT
// The block writer and reader: what pack writes reads back entry for entry, and every damage the
// uninstaller's loader refuses is found and placed.
#include "tools/tidalix/block.h"

#include <gtest/gtest.h>

namespace tidalix {
namespace {

// The result is four bytes long for every value, lowest byte first: 0x1234 gives 34 12 00 00.
// Image and Read depend on that fixed width.
std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
// Keeps the two low bytes, so a value above 0xFFFF would lose its upper half; the counts and
// lengths used here stay within 16 bits.
std::string Le16(uint32_t v) { return Le32(v).substr(0, 2); }
// The length field counts the body alone, without the 8 header bytes, so the chunk after one at
// offset x starts at x + 8 + length. The tag and body are not checked, which lets the tests build
// damaged chunks in the same way as good ones.
std::string Chunk(uint32_t tag, const std::string& body) { return Le32(tag) + Le32(body.size()) + body; }
// A 16-bit byte count and then the bytes, with no terminator: "hi" becomes 02 00 68 69.
std::string Text(const std::string& t) { return Le16(t.size()) + t; }

// An executable image: some code, the DataLocator pointing at `blockAt`, more bytes.
std::string Image(uint32_t offset) {
  // The literal is split because a \x escape takes in all hex digits that follow, and the E of ELF
  // is one. The count 14 is 1 + 13 bytes; with the 6-byte marker, the 4-byte offset and 4 bytes of
  // data the image is 28 bytes long whatever `offset` is.
  return std::string(
             "\x7f"
             "ELF...code...",
             14) +
         "wwgT)H" + Le32(offset) + "data";
}

BlockReport Read(const std::string& block) {
  // The image is built twice: the first one gives its size, 28, which is where the block will
  // start, and the second carries that number in its locator. This holds because the size does not
  // depend on the offset stored.
  std::string image = Image(0);
  uint32_t offset = image.size();
  image = Image(offset) + block;
  return ReadBlock(image, nullptr, 1252);
}

// Mixes the forms an entry can take: a text with line breaks and a %s, an empty name that stands
// for the folder itself, relative and absolute folders, and flags from 0 up to two bits at once (4
// | 1 = 5).
BlockContent Sample() {
  BlockContent c;
  for (int i = 0; i < 11; ++i) c.texts.push_back("text " + std::to_string(i));
  c.texts[9] = "The file\n%s\nis write-protected.";
  c.files = {{".", "TOOL.EXE", 0},
             {".\\Help", "HELP.TXT", 0},
             {".\\Help", "", 0},
             {"C:\\WINNT\\System32", "SHARED.DLL", 1},
             {"C:\\WINNT\\Fonts", "F.TTF", 2},
             {".", "S.DLL", 4 | 1}};
  c.shortcuts = {{"C:\\Menu\\Group", "A.lnk"}, {"C:\\Menu\\Group", ""}};
  return c;
}

TEST(Block, WhatIsWrittenReadsBackWithTheTypicalChunkOrder) {
  // With 0 keys TAG_REGKEYS must still be written, 3 is the largest count that comes as single
  // TAG_REGKEY chunks, and 4 is the smallest that moves them all.
  for (size_t keys : {0u, 1u, 3u, 4u, 6u}) {
    BlockContent c = Sample();
    // The numbered subkeys differ, so the comparison below also notices keys that come back in
    // another order.
    for (size_t k = 0; k < keys; ++k) c.keys.push_back({0x80000002u, "Software\\Key" + std::to_string(k)});
    BlockReport r = Read(EncodeBlock(c));
    // A failed load ends the test here with the reader's reason. The size checks below are
    // assertions too, since the loops after them index the result and must not run past a shorter
    // one.
    ASSERT_TRUE(r.ok) << keys << ": " << r.failure;
    EXPECT_EQ(r.content.texts, c.texts);
    ASSERT_EQ(r.content.files.size(), c.files.size());
    for (size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(r.content.files[i].folder, c.files[i].folder);
      EXPECT_EQ(r.content.files[i].name, c.files[i].name);
      EXPECT_EQ(r.content.files[i].flags, c.files[i].flags);
    }
    ASSERT_EQ(r.content.shortcuts.size(), 2u);
    EXPECT_EQ(r.content.shortcuts[0].folder, "C:\\Menu\\Group");
    EXPECT_EQ(r.content.shortcuts[1].name, "");
    ASSERT_EQ(r.content.keys.size(), keys);
    for (size_t k = 0; k < keys; ++k) EXPECT_EQ(r.content.keys[k].subkey, c.keys[k].subkey);
    std::vector<std::string> names;
    for (const ChunkReport& ch : r.chunks) names.push_back(ch.name);
    // For 3 keys the finished list has 8 names, these 4, three TAG_REGKEY and TAG_END; for 4 keys
    // it has 5.
    std::vector<std::string> want = {"TAG_MESSAGES", "TAG_REGKEYS", "TAG_FILES", "TAG_SHORTCUTS"};
    // Up to three keys come as TAG_REGKEY chunks; more all go into TAG_REGKEYS.
    for (size_t k = 0; k < (keys > 3 ? 0 : keys); ++k) want.push_back("TAG_REGKEY");
    want.push_back("TAG_END");
    EXPECT_EQ(names, want) << keys << " keys";
    EXPECT_EQ(r.chunks.back().length, 0u);
    // The message is evaluated only when the check fails, so warnings[0] is not read from an empty
    // list.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings[0];
  }
}

TEST(Block, TheLocatorOffsetIsTheTemplateSizeAndTheFileEndsWithTheBlock) {
  std::string image = Image(0);
  std::string block = EncodeBlock(Sample());
  uint32_t size = image.size();
  image = Image(size) + block;
  BlockReport r = ReadBlock(image, nullptr, 1252);
  EXPECT_EQ(r.locatorOffset, size);
  // Chunk offsets count from the start of the file, not from the start of the block.
  EXPECT_EQ(r.chunks.front().offset, size);
  // TAG_END has no body here, so its 8 header bytes must be the last of the file; padding or
  // anything else written behind them would fail this check.
  EXPECT_EQ(r.chunks.back().offset + 8, image.size());
}

TEST(Block, TheLocatorMustBeThereOnceAndNonZero) {
  BlockReport none = ReadBlock("no marker here", nullptr, 1252);
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.failure.find("does not occur"), std::string::npos);
  BlockReport twice = ReadBlock(Image(0) + Image(0), nullptr, 1252);
  EXPECT_NE(twice.failure.find("occurs 2 times"), std::string::npos);
  // The image is 28 bytes long, so offset 4096 lies far behind its end; the message gives the
  // offset in hex, 0x1000.
  BlockReport beyond = ReadBlock(Image(4096), nullptr, 1252);
  EXPECT_FALSE(beyond.ok);
  EXPECT_NE(beyond.failure.find("0x1000 is not inside the file"), std::string::npos) << beyond.failure;
  // An offset of 0 means that there is no block, which is told apart from a damaged one by
  // `attached` and by the failure text.
  BlockReport zero = ReadBlock(Image(0), nullptr, 1252);
  EXPECT_FALSE(zero.attached);
  EXPECT_NE(zero.failure.find("no block attached"), std::string::npos);
}

TEST(Block, AMarkerInsideTheBlocksTextsIsNoSecondLocator) {
  BlockContent c = Sample();
  // The marker bytes now occur twice in the file, at offset 14 in the locator and again behind
  // offset 28 in the block. Loading must go by the first and return the text unchanged.
  c.texts[1] = "confirm wwgT)H and go on";
  BlockReport r = Read(EncodeBlock(c));
  ASSERT_TRUE(r.ok) << r.failure;
  EXPECT_EQ(r.content.texts[1], c.texts[1]);
}

// Blocks the loader reads to the end, though a writer would not produce them.
TEST(Block, ReadsWhatTheLoaderAccepts) {
  struct Case {
    const char* what;
    std::string block;
    // How many entries the content must hold after loading. In the case of three lists with 2, 1
    // and 0 texts the expected count is 2, those of list 0.
    size_t files, keys, texts;
  } cases[] = {
      {"a known tag with length 0 is not interpreted", Chunk(0x1237, "") + Chunk(0x7F7F, ""), 0, 0, 0},
      {"high bits of a tag are ignored", Chunk(0xABCD1234, Le16(1) + Le16(1) + Text("hi")) + Chunk(0x55557F7F, ""), 0,
       0, 1},
      {"an unknown tag is skipped",
       Chunk(0x4444, "garbage") + Chunk(0x1235, Le32(1) + Text(".") + Text("A") + "\0") + Chunk(0x7F7F, ""), 1, 0, 0},
      {"TAG_END with a body ends the stream", Chunk(0x7F7F, "tail") + "junk after", 0, 0, 0},
      {"only list 0 of three is read",
       Chunk(0x1234, Le16(3) + Le16(2) + Text("a") + Text("b") + Le16(1) + Text("c") + Le16(0)) + Chunk(0x7F7F, ""), 0,
       0, 2},
      {"a message chunk longer than its lists",
       Chunk(0x1234, Le16(1) + Le16(1) + Text("a") + "spare") + Chunk(0x7F7F, ""), 0, 0, 1},
      {"TAG_REGKEY without TAG_REGKEYS is kept",
       Chunk(0x1238, Le32(0x80000002) + Text("Software\\X")) + Chunk(0x7F7F, ""), 0, 1, 0},
      {"four TAG_REGKEY chunks are all kept",
       Chunk(0x1237, Le32(0)) + Chunk(0x1238, Le32(0x80000002) + Text("A")) +
           Chunk(0x1238, Le32(0x80000002) + Text("B")) + Chunk(0x1238, Le32(0x80000002) + Text("C")) +
           Chunk(0x1238, Le32(0x80000002) + Text("D")) + Chunk(0x7F7F, ""),
       0, 4, 0},
      {"a folder and name of 518 bytes fit the staging buffer",
       Chunk(0x1235, Le32(1) + Text(std::string(300, 'f')) + Text(std::string(218, 'n')) + "\0") + Chunk(0x7F7F, ""), 1,
       0, 0},
  };
  for (const Case& c : cases) {
    BlockReport r = Read(c.block);
    EXPECT_TRUE(r.ok) << c.what << ": " << r.failure;
    EXPECT_EQ(r.content.files.size(), c.files) << c.what;
    EXPECT_EQ(r.content.keys.size(), c.keys) << c.what;
    EXPECT_EQ(r.content.texts.size(), c.texts) << c.what;
  }
}

// A text whose length reaches past the end of the file reads as zeros there, as the loader reads
// it: the text keeps the bytes the file has, so that a small file cannot claim megabytes of
// report. Here each of 300 chunks of 6 bytes holds one text of 65535 bytes, which runs over the
// chunks after it and past the end of the file.
TEST(Block, TextsPastTheEndOfTheFileKeepWhatTheFileHas) {
  std::string end = Chunk(0x7F7F, "");
  std::string block;
  // The body holds a list count of 1, a text count of 1 and the length 65535, with no text bytes.
  // With its header a chunk takes 14 bytes of the file.
  for (int i = 0; i < 300; ++i) block += Chunk(0x1234, Le16(1) + Le16(1) + Le16(0xFFFF));
  BlockReport r = Read(block + end);
  ASSERT_TRUE(r.ok) << r.failure;
  // The list of a later TAG_MESSAGES chunk replaces the one before it, so 300 chunks leave a
  // single text.
  ASSERT_EQ(r.content.texts.size(), 1u);
  EXPECT_EQ(r.content.texts[0], end);  // the last list's text: what follows its chunk
  size_t report = 0;
  for (const ChunkReport& c : r.chunks)
    for (const std::string& line : c.lines) report += line.size();
  // Counted back from the last chunk as k = 0, a text keeps 14 * k + 8 bytes of the file. All 300
  // together keep 630300 bytes before quoting, well below the limit of 8388608.
  EXPECT_LT(report, 8u << 20) << "300 texts of 65535 zeros, quoted, would take 78 MB";
  // The 300 chunks and TAG_END: the reader moves on by the length in the header, not by how far a
  // text ran.
  ASSERT_EQ(r.chunks.size(), 301u);
  EXPECT_NE(r.chunks[0].lines.back().find("runs past the end of the file"), std::string::npos);
}

// Blocks the loader refuses with ERR_BAD_DATA, with where the dump places the fault.
TEST(Block, FindsWhereAndWhyLoadingFails) {
  // Cases that start with this chunk expect the failure at index 1, which shows that the reported
  // place follows the chunk and is not simply the start of the block.
  std::string files = Chunk(0x1235, Le32(1) + Text(".") + Text("A") + "\0");
  struct Case {
    const char* what;
    std::string block;
    size_t failingChunk;  // index of the chunk at which loading fails
    const char* why;
  } cases[] = {
      {"no TAG_END before the end of the file", files, 1, "without TAG_END"},
      {"a header cut short", files + "\x7f\x7f\0", 1, "cut short"},
      {"a length reaching past the end", files + Le32(0x1236) + Le32(1000) + "abc", 1, "reaches past the end"},
      {"a file count the chunk cannot hold",
       Chunk(0x1235, Le32(1000) + Text(".") + Text("A") + "\0") + Chunk(0x7F7F, ""), 0, "count 1000 is larger"},
      {"a shortcut count the chunk cannot hold", Chunk(0x1236, Le32(2) + Le16(0) + Le16(0)) + Chunk(0x7F7F, ""), 0,
       "count 2"},
      {"a text count the chunk cannot hold", Chunk(0x1234, Le16(1) + Le16(40) + Text("a")) + Chunk(0x7F7F, ""), 0,
       "text count 40 is larger"},
      {"a key count the chunk cannot hold", Chunk(0x1237, Le32(0xFFFFFFFF)) + Chunk(0x7F7F, ""), 0, "count 4294967295"},
      {"a folder and name over the staging buffer",
       files + Chunk(0x1236, Le32(1) + Text(std::string(400, 'f')) + Text(std::string(119, 'n'))) + Chunk(0x7F7F, ""),
       1, "520-byte staging buffer"},
      {"a TAG_REGKEY too short for a key", Chunk(0x1238, Le16(0)) + Le32(0x7F7F) + Le32(0), 0, "shorter than a key"},
      {"a subkey over the staging buffer",
       Chunk(0x1238, Le32(0x80000002) + Text(std::string(520, 'k'))) + Chunk(0x7F7F, ""), 0, "520-byte staging buffer"},
  };
  for (const Case& c : cases) {
    // Built here and not through Read, because the expected place of the failure needs `offset`.
    std::string image = Image(0);
    uint32_t offset = image.size();
    image = Image(offset) + c.block;
    BlockReport r = ReadBlock(image, nullptr, 1252);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.failure.find(c.why), std::string::npos) << c.what << ": " << r.failure;
    EXPECT_NE(r.failure.find("ERR_BAD_DATA"), std::string::npos) << c.what;
    // The failure names the offset of the chunk (or header) at which loading stops.
    uint64_t at = c.failingChunk < r.chunks.size() ? r.chunks[c.failingChunk].offset
                  : r.chunks.empty()               ? offset
                                                   : r.chunks.back().offset + 8 + r.chunks.back().length;
    // The place is the offset of the failing chunk if the report lists it, else the start of the
    // block when no chunk was read, else the end of the last chunk read. It is compared as
    // upper-case hex without leading zeros, so a failure at offset 28 must mention 0x1C.
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(at));
    EXPECT_NE(r.failure.find(hex), std::string::npos) << c.what << ": " << r.failure << " (expected " << hex << ")";
  }
}

TEST(Block, RootNamesAndValues) {
  struct {
    const char* name;
    uint32_t value;
  } roots[] = {{"HKEY_CLASSES_ROOT", 0x80000000},
               {"HKEY_CURRENT_USER", 0x80000001},
               {"HKEY_LOCAL_MACHINE", 0x80000002},
               {"HKEY_USERS", 0x80000003},
               {"HKEY_CURRENT_CONFIG", 0x80000005}};
  for (const auto& r : roots) {
    EXPECT_EQ(RootValue(r.name), r.value);
    EXPECT_EQ(RootName(r.value), r.name);
  }
  // The short form is accepted as input only; RootName gives back the long form, as the loop above
  // checks.
  EXPECT_EQ(RootValue("HKLM"), 0x80000002u);
  // The name and the value 0x80000004 are both refused, so the two directions agree on which roots
  // exist. Names are matched with their case.
  EXPECT_EQ(RootValue("HKEY_PERFORMANCE_DATA"), 0u);
  EXPECT_EQ(RootValue("hkey_local_machine"), 0u);
  EXPECT_EQ(RootName(0x80000004), "");
}

}  // namespace
}  // namespace tidalix
