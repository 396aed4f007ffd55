// SPDX-License-Identifier: MIT
// The .res reader: entries of a file assembled here byte by byte, and the error, with its place,
// for each kind of malformed file.
#include "tools/restable/res_file.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of `v`, low byte first, the order in which ReadResFile puts a word
// together again.
void Word(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so 200 becomes C8 00 00 00 and a test can change a small size by
// patching one byte.
void Dword(Bytes* b, uint32_t v) {
  Word(b, v & 0xFFFF);
  Word(b, v >> 16);
}

// One entry with numbered type and name, its data padded to four bytes unless `pad` is false.
Bytes Entry(uint16_t type, uint16_t id, uint16_t language, const Bytes& data, bool pad = true) {
  Bytes b;
  Dword(&b, static_cast<uint32_t>(data.size()));
  Dword(&b, 32);
  // 0xFFFF says that a number follows. The type's mark lands at byte 8 and its number at 10, the
  // name's at 12 and 14; the malformed cases below patch these offsets.
  Word(&b, 0xFFFF), Word(&b, type), Word(&b, 0xFFFF), Word(&b, id);
  Dword(&b, 0);  // data version
  Word(&b, 0x1030), Word(&b, language);
  Dword(&b, 0), Dword(&b, 0);  // version, characteristics
  // The header is 32 bytes, a multiple of four, so padding the whole entry pads the data: 3 data
  // bytes make 35, then 36.
  b.insert(b.end(), data.begin(), data.end());
  while (pad && b.size() % 4) b.push_back(0);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ResFile, ReadsNumberedEntriesAfterTheMarkerAndWritesTheTable) {
  // The marker entry has no data and type and id 0, so it yields no resource. The last entry stays
  // unpadded at 37 bytes, which the reader must accept because the file ends there.
  Bytes file =
      Concat({Entry(0, 0, 0, {}), Entry(5, 109, 1033, {1, 2, 3}), Entry(14, 800, 1033, {9, 8, 7, 6, 5}, false)});
  std::vector<restable::Resource> out;
  std::string error;
  ASSERT_TRUE(restable::ReadResFile(file, "t.res", &out, &error)) << error;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].type, 5);
  EXPECT_EQ(out[0].id, 109);
  EXPECT_EQ(out[0].language, 1033);
  EXPECT_EQ(out[0].data, (Bytes{1, 2, 3}));
  EXPECT_EQ(out[1].type, 14);
  EXPECT_EQ(out[1].id, 800);
  EXPECT_EQ(out[1].data, (Bytes{9, 8, 7, 6, 5}));

  std::string source = restable::TableSource(out, "t.res");
  // The size is 3, not 4: padding moves the reader to the next entry but is no part of the data.
  EXPECT_NE(source.find("{5, 109, 1033, 3, kData0}"), std::string::npos) << source;
  EXPECT_NE(source.find("{14, 800, 1033, 5, kData1}"), std::string::npos) << source;
  EXPECT_NE(source.find("return {kEntries, 2};"), std::string::npos);
}

TEST(ResFile, MalformedFilesAreRefusedWithWhereAndWhy) {
  Bytes good = Entry(5, 1, 1033, {1, 2, 3, 4});
  Bytes named = good;
  // Overwrites the 0xFFFF before the type, so the reader takes the type for a text.
  named[8] = 'A', named[9] = 0;  // the type as a text
  Bytes namedId = good;
  // The type stays numbered, so the reader gets past it and stops at the name.
  namedId[12] = 'B', namedId[13] = 0;
  Bytes shortHeader = good;
  shortHeader[4] = 16;
  Bytes oddHeader = good;
  // 34 passes the minimum of 32, so only the multiple-of-four rule can refuse it.
  oddHeader[4] = 34;
  Bytes longData = good;
  // The entry has 36 bytes, which leaves 4 after the header for the 200 claimed.
  longData[0] = 200;
  Bytes typeZero = good;
  // The type's high byte is already 0, so this makes the type 0. With 4 data bytes and id 1 the
  // entry cannot pass for the marker.
  typeZero[10] = 0;
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"sizes cut short", Bytes(good.begin(), good.begin() + 6), "at byte 0: the file ends inside an entry's sizes"},
      {"header cut short", Bytes(good.begin(), good.begin() + 20),
       "at byte 0: the entry's 32 header and 4 data bytes run past"},
      {"data past the end", longData, "at byte 0: the entry's 32 header and 200 data bytes run past"},
      {"header too small", shortHeader, "header size 16 is no valid header"},
      {"header not in fours", oddHeader, "header size 34 is no valid header"},
      {"type as text", named, "a type given as text is not supported"},
      {"name as text", namedId, "a name given as text is not supported"},
      {"type zero with data", typeZero, "resource type 0 is no resource type"},
      {"second entry cut short", Concat({good, Bytes(good.begin(), good.begin() + 10)}), "at byte 36: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with one resource in `out`, so the last check shows that a failed read clears what
    // was there before.
    std::vector<restable::Resource> out = {{1, 1, 1, {}}};
    std::string error;
    EXPECT_FALSE(restable::ReadResFile(c.file, "t.res", &out, &error));
    EXPECT_EQ(error.rfind("t.res: at byte ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_TRUE(out.empty());
  }
}

TEST(ResFile, AnEmptyFileHoldsNoResources) {
  std::vector<restable::Resource> out;
  std::string error;
  EXPECT_TRUE(restable::ReadResFile({}, "t.res", &out, &error)) << error;
  EXPECT_TRUE(out.empty());
  // The table still gets a placeholder row, as an array needs an element, but the count returned
  // is 0.
  EXPECT_NE(restable::TableSource(out, "t.res").find("return {kEntries, 0};"), std::string::npos);
}

}  // namespace
