// SPDX-License-Identifier: MIT
// The executable's compiled resources: the write-protected prompt's dialog template byte for
// byte against one assembled here from the documented numbers, the main icon group with its two
// 16-colour images, and the FindResourceA family over them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "res/resource.h"
#include "windows.h"

namespace {

class Bytes {
 public:
  Bytes& Word(uint32_t v) {
    b_.push_back(static_cast<uint8_t>(v));
    b_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Bytes& Dword(uint32_t v) { return Word(v & 0xFFFF).Word(v >> 16); }
  Bytes& Text(const char* s) {  // UTF-16, NUL-terminated
    for (; *s; ++s) Word(static_cast<unsigned char>(*s));
    return Word(0);
  }
  Bytes& Align() {
    while (b_.size() % 4) b_.push_back(0);
    return *this;
  }
  const std::vector<uint8_t>& data() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

std::vector<uint8_t> Load(LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(nullptr, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const uint8_t* p = static_cast<const uint8_t*>(LockResource(loaded));
  DWORD size = SizeofResource(nullptr, found);
  if (p == nullptr) return {};
  return std::vector<uint8_t>(p, p + size);
}

TEST(Resources, WriteProtectedDialogTemplate) {
  Bytes t;
  t.Dword(0x80C800C0).Dword(0).Word(5);  // style, extended style, five controls
  t.Word(0).Word(0).Word(257).Word(73);  // x, y, cx, cy
  t.Word(0).Word(0).Text("");            // no menu, default class, empty title
  t.Word(8).Text("MS Shell Dlg");        // DS_SETFONT: point size and face
  struct Item {
    uint32_t style;
    int x, y, cx, cy;
    uint16_t id;
    uint16_t atom;  // 0x80 button, 0x82 static
  } items[] = {
      {0x50010001, 20, 52, 50, 14, 6, 0x80},     {0x50010000, 75, 52, 50, 14, 1001, 0x80},
      {0x50020000, 7, 7, 243, 36, 1000, 0x82},   {0x50010000, 130, 52, 50, 14, 7, 0x80},
      {0x50010000, 186, 52, 50, 14, 1002, 0x80},
  };
  for (const Item& i : items) {
    t.Align().Dword(i.style).Dword(0);
    t.Word(i.x).Word(i.y).Word(i.cx).Word(i.cy).Word(i.id);
    t.Word(0xFFFF).Word(i.atom).Text("").Word(0);  // class by atom, empty text, no extra data
  }

  std::vector<uint8_t> compiled = Load(MAKEINTRESOURCEA(IDD_WRITEPROTECTED), RT_DIALOG);
  ASSERT_FALSE(compiled.empty());
  EXPECT_EQ(compiled, t.data());
  EXPECT_EQ(IDD_WRITEPROTECTED, 109);
  EXPECT_EQ(IDC_MESSAGE, 1000);
  EXPECT_EQ(IDC_YESALL, 1001);
  EXPECT_EQ(IDC_NOALL, 1002);
}

uint32_t Word(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Dword(const std::vector<uint8_t>& b, size_t at) { return Word(b, at) | Word(b, at + 2) << 16; }

TEST(Resources, MainIconGroupHoldsTwoSixteenColourImages) {
  ASSERT_EQ(IDI_MAIN, 800);
  std::vector<uint8_t> group = Load(MAKEINTRESOURCEA(IDI_MAIN), RT_GROUP_ICON);
  ASSERT_EQ(group.size(), 6u + 2 * 14u);
  EXPECT_EQ(Word(group, 0), 0u);
  EXPECT_EQ(Word(group, 2), 1u);  // icons, not cursors
  ASSERT_EQ(Word(group, 4), 2u);
  std::vector<unsigned> sizes;
  for (size_t i = 0; i < 2; ++i) {
    size_t e = 6 + 14 * i;
    unsigned width = group[e], height = group[e + 1];
    SCOPED_TRACE(width);
    sizes.push_back(width);
    EXPECT_EQ(height, width);
    EXPECT_EQ(group[e + 2], 16u) << "16 colours";
    EXPECT_EQ(Word(group, e + 4), 1u) << "planes";
    EXPECT_EQ(Word(group, e + 6), 4u) << "bits per pixel";
    uint32_t bytes = Dword(group, e + 8);
    uint16_t id = static_cast<uint16_t>(Word(group, e + 12));
    std::vector<uint8_t> image = Load(MAKEINTRESOURCEA(id), RT_ICON);
    ASSERT_EQ(image.size(), bytes) << "the group's size matches its image";
    // The image is a bitmap with colour and mask rows of its own size.
    ASSERT_GE(image.size(), 40u);
    EXPECT_EQ(Dword(image, 0), 40u);
    EXPECT_EQ(Dword(image, 4), width);
    EXPECT_EQ(Dword(image, 8), 2 * width);
    EXPECT_EQ(Word(image, 14), 4u);
    size_t xorBytes = (width * 4 + 31) / 32 * 4 * width, andBytes = (width + 31) / 32 * 4 * width;
    EXPECT_EQ(image.size(), 40 + 16 * 4 + xorBytes + andBytes);
    // The image is the picture of main.ico, unchanged.
    std::ifstream in(TIDALIX_RES_DIR "/main.ico", std::ios::binary);
    std::vector<uint8_t> ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(ico.size(), 6 + 16 * 2u);
    size_t entry = 6 + 16 * i;
    uint32_t offset = Dword(ico, entry + 12);
    ASSERT_EQ(Dword(ico, entry + 8), bytes);
    ASSERT_LE(offset + bytes, ico.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), ico.begin() + offset));
  }
  EXPECT_EQ(sizes, (std::vector<unsigned>{32, 16}));
}

TEST(Resources, FindResourceConformance) {
  struct Case {
    LPCSTR name;
    LPCSTR type;
    DWORD error;  // 0: found
  } cases[] = {
      {MAKEINTRESOURCEA(109), RT_DIALOG, 0},
      {"#109", RT_DIALOG, 0},
      {MAKEINTRESOURCEA(109), "#5", 0},
      {MAKEINTRESOURCEA(800), RT_GROUP_ICON, 0},
      {MAKEINTRESOURCEA(110), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEA(800), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"WRITEPROTECTED", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"#", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {MAKEINTRESOURCEA(109), MAKEINTRESOURCEA(6), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {MAKEINTRESOURCEA(109), "DIALOG", ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(reinterpret_cast<uintptr_t>(c.name)) : std::string(c.name));
    SetLastError(0xdeadbeef);
    HRSRC found = FindResourceA(nullptr, c.name, c.type);
    if (c.error == 0) {
      EXPECT_NE(found, nullptr);
      EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    } else {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

TEST(Resources, ModulesOtherThanTheExecutableHaveNone) {
  SetLastError(0xdeadbeef);
  EXPECT_NE(FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(109), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  HMODULE other = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7654320));
  ASSERT_NE(other, GetModuleHandleA(nullptr));
  EXPECT_EQ(FindResourceA(other, MAKEINTRESOURCEA(109), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(Resources, LoadAndSizeOfAForeignHandle) {
  HRSRC bogus = reinterpret_cast<HRSRC>(static_cast<uintptr_t>(0x1234));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadResource(nullptr, bogus), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  EXPECT_EQ(SizeofResource(nullptr, bogus), 0u);
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  HRSRC dialog = FindResourceA(nullptr, MAKEINTRESOURCEA(109), RT_DIALOG);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(LockResource(LoadResource(nullptr, dialog)), LockResource(LoadResource(nullptr, dialog)))
      << "a resource loads to the same data every time";
}

}  // namespace
