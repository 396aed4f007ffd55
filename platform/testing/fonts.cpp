// SPDX-License-Identifier: MIT
// The tiny font files of the tests.
#include "platform/testing/fonts.h"

#include <vector>

namespace platform::testing {
namespace {

void Be16(std::string* s, size_t at, uint32_t v) {
  (*s)[at] = static_cast<char>(v >> 8);
  (*s)[at + 1] = static_cast<char>(v);
}
void Be32(std::string* s, size_t at, uint32_t v) {
  Be16(s, at, v >> 16);
  Be16(s, at + 2, v & 0xFFFF);
}
void Le16(std::string* s, size_t at, uint32_t v) {
  (*s)[at] = static_cast<char>(v);
  (*s)[at + 1] = static_cast<char>(v >> 8);
}
void Le32(std::string* s, size_t at, uint32_t v) {
  Le16(s, at, v & 0xFFFF);
  Le16(s, at + 2, v >> 16);
}

}  // namespace

std::string TinyTrueTypeFont(uint32_t base) {
  // In tag order, with each table's smallest size; all zero but the head table's magic.
  const struct {
    const char* tag;
    uint32_t length;
  } tables[] = {{"cmap", 4}, {"glyf", 0}, {"head", 54}, {"hhea", 36},
                {"hmtx", 4}, {"loca", 4}, {"maxp", 6},  {"name", 6}};
  const uint32_t count = sizeof tables / sizeof tables[0];
  std::string font(12 + 16 * count, '\0');
  Be32(&font, 0, 0x00010000);
  Be16(&font, 4, count);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = font.size();
    font.append((tables[i].length + 3) & ~3u, '\0');
    size_t record = 12 + 16 * i;
    font.replace(record, 4, tables[i].tag, 4);
    Be32(&font, record + 8, base + static_cast<uint32_t>(at));
    Be32(&font, record + 12, tables[i].length);
    if (std::string(tables[i].tag) == "head") {
      Be32(&font, at, 0x00010000);       // version 1.0
      Be32(&font, at + 12, 0x5F0F3CF5);  // the magic number
      Be16(&font, at + 18, 1000);        // units per em
    }
  }
  return font;
}

std::string TinyFontCollection() {
  std::string header(16, '\0');
  header.replace(0, 4, "ttcf", 4);
  Be32(&header, 4, 0x00010000);
  Be32(&header, 8, 1);
  Be32(&header, 12, 16);
  return header + TinyTrueTypeFont(16);
}

std::string TinyRasterFont() {
  std::string font(148, '\0');  // the 3.0 header, no glyphs
  Le16(&font, 0, 0x300);
  Le32(&font, 2, static_cast<uint32_t>(font.size()));
  return font;
}

std::string TinyFontResourceFile() {
  std::string file(0x80 + 0x40 + 2 + 8 + 12 + 2, '\0');
  file[0] = 'M';
  file[1] = 'Z';
  Le32(&file, 0x3C, 0x80);  // the new header
  file[0x80] = 'N';
  file[0x81] = 'E';
  Le16(&file, 0x80 + 0x24, 0x40);  // the resource table, right after the header
  size_t table = 0x80 + 0x40;
  Le16(&file, table, 4);           // alignment shift
  Le16(&file, table + 2, 0x8008);  // RT_FONT
  Le16(&file, table + 4, 1);       // one resource, its entry left zero; then the end (0)
  return file;
}

}  // namespace platform::testing
