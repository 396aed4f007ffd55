// SPDX-License-Identifier: MIT
// Telling a font file from any other file, by the headers of the font formats.
#include "platform/gdi32/font_file.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/core/hostcalls.h"

namespace platform {
namespace {

bool ReadAt(int fd, uint64_t size, uint64_t at, void* out, size_t length) {
  if (at > size || length > size - at) return false;  // past the end of the file
  auto* p = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < length) {
    ssize_t n = HostPread(fd, p + done, length - done, static_cast<off_t>(at + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Le32(const unsigned char* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr uint32_t Tag(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint8_t(t[3]);
}

constexpr uint32_t kHeadMagic = 0x5F0F3CF5;
constexpr unsigned kMaxTables = 1024;  // fonts hold a few dozen
constexpr unsigned kMaxFonts = 1024;   // fonts in one collection

// An sfnt at `base`: its table directory within the file, every table within the file, the
// tables every TrueType or OpenType font has, outlines of one kind, and the head table's magic.
bool IsSfnt(int fd, uint64_t size, uint64_t base) {
  unsigned char header[12];
  if (!ReadAt(fd, size, base, header, sizeof header)) return false;
  uint32_t version = Be32(header);
  if (version != 0x00010000 && version != Tag("true") && version != Tag("OTTO")) return false;
  unsigned tables = Be16(header + 4);
  if (tables == 0 || tables > kMaxTables) return false;
  std::vector<unsigned char> records(16u * tables);
  if (!ReadAt(fd, size, base + 12, records.data(), records.size())) return false;
  std::set<uint32_t> tags;
  uint64_t headAt = 0, headLength = 0;
  for (unsigned i = 0; i < tables; ++i) {
    const unsigned char* r = records.data() + 16u * i;
    uint32_t tag = Be32(r);
    uint64_t offset = Be32(r + 8), length = Be32(r + 12);
    if (offset > size || length > size - offset) return false;  // a table past the end
    tags.insert(tag);
    if (tag == Tag("head")) headAt = offset, headLength = length;
  }
  for (uint32_t needed : {Tag("cmap"), Tag("head"), Tag("hhea"), Tag("hmtx"), Tag("maxp"), Tag("name")})
    if (!tags.count(needed)) return false;
  bool outlines =
      (tags.count(Tag("glyf")) && tags.count(Tag("loca"))) || tags.count(Tag("CFF ")) || tags.count(Tag("CFF2"));
  if (!outlines || headLength < 54) return false;
  unsigned char magic[4];
  return ReadAt(fd, size, headAt + 12, magic, sizeof magic) && Be32(magic) == kHeadMagic;
}

// A TrueType collection: its header and the first font it holds.
bool IsCollection(int fd, uint64_t size) {
  unsigned char header[16];
  if (!ReadAt(fd, size, 0, header, sizeof header) || Be32(header) != Tag("ttcf")) return false;
  uint32_t fonts = Be32(header + 8);
  if (fonts == 0 || fonts > kMaxFonts) return false;
  return IsSfnt(fd, size, Be32(header + 12));
}

// A raster font resource: version 2.0 or 3.0, its stated size within the file.
bool IsRasterFont(int fd, uint64_t size) {
  unsigned char header[6];
  if (!ReadAt(fd, size, 0, header, sizeof header)) return false;
  uint16_t version = Le16(header);
  uint32_t stated = Le32(header + 2);
  return (version == 0x200 || version == 0x300) && stated >= 118 && stated <= size;
}

// A 16-bit executable whose resource table holds fonts (RT_FONT or RT_FONTDIR resources).
bool IsFontResourceFile(int fd, uint64_t size) {
  unsigned char dos[64];
  if (!ReadAt(fd, size, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
  uint64_t ne = Le32(dos + 0x3C);
  unsigned char header[0x40];
  if (!ReadAt(fd, size, ne, header, sizeof header) || header[0] != 'N' || header[1] != 'E') return false;
  uint64_t at = ne + Le16(header + 0x24) + 2;  // past the alignment shift
  for (unsigned types = 0; types < 256; ++types) {
    unsigned char type[8];
    if (!ReadAt(fd, size, at, type, sizeof type)) return false;
    uint16_t id = Le16(type);
    if (id == 0) return false;  // the end of the table
    if (id == 0x8008 || id == 0x8007) return true;
    at += 8 + 12ull * Le16(type + 2);
  }
  return false;
}

}  // namespace

bool HoldsFont(int fd, uint64_t size) {
  return IsSfnt(fd, size, 0) || IsCollection(fd, size) || IsRasterFont(fd, size) || IsFontResourceFile(fd, size);
}

}  // namespace platform
