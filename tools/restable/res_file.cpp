// SPDX-License-Identifier: MIT
// Reading a .res file and writing the stand-in's resource table from it.
#include "tools/restable/res_file.h"

#include <cstdio>
#include <sstream>

namespace restable {
namespace {

class Reader {
 public:
  Reader(const std::vector<uint8_t>& b, size_t at) : b_(b), at_(at) {}
  size_t at() const { return at_; }
  bool Has(size_t n) const { return at_ <= b_.size() && b_.size() - at_ >= n; }
  uint16_t Word() {
    uint16_t v = static_cast<uint16_t>(b_[at_] | (b_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  uint32_t Dword() {
    uint32_t lo = Word();
    return lo | (static_cast<uint32_t>(Word()) << 16);
  }

 private:
  const std::vector<uint8_t>& b_;
  size_t at_;
};

size_t Padded(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

}  // namespace

bool ReadResFile(const std::vector<uint8_t>& bytes, const std::string& name, std::vector<Resource>* out,
                 std::string* error) {
  out->clear();
  size_t at = 0;
  auto fail = [&](size_t where, const std::string& why) {
    *error = name + ": at byte " + std::to_string(where) + ": " + why;
    out->clear();
    return false;
  };
  while (at < bytes.size()) {
    Reader r(bytes, at);
    if (!r.Has(8)) return fail(at, "the file ends inside an entry's sizes");
    uint32_t dataSize = r.Dword();
    uint32_t headerSize = r.Dword();
    if (headerSize < 32 || headerSize % 4 != 0)
      return fail(at, "header size " + std::to_string(headerSize) + " is no valid header");
    if (bytes.size() - at < headerSize || bytes.size() - at - headerSize < dataSize)
      return fail(at, "the entry's " + std::to_string(headerSize) + " header and " + std::to_string(dataSize) +
                          " data bytes run past the end of the file");
    // Type and name: 0xFFFF and a number, else a text (which the stand-in cannot look up).
    uint16_t ordinals[2];
    for (int i = 0; i < 2; ++i) {
      if (r.Word() != 0xFFFF)
        return fail(at, std::string(i == 0 ? "a type" : "a name") + " given as text is not supported");
      ordinals[i] = r.Word();
    }
    r.Dword();  // data version
    r.Word();   // memory flags
    uint16_t language = r.Word();
    // The rest of the header (version, characteristics) is not needed.
    size_t data = at + headerSize;
    size_t next = data + dataSize;
    bool empty = dataSize == 0 && ordinals[0] == 0 && ordinals[1] == 0;  // the 32-bit marker entry
    if (!empty) {
      if (ordinals[0] == 0) return fail(at, "resource type 0 is no resource type");
      out->push_back(
          {ordinals[0], ordinals[1], language,
           std::vector<uint8_t>(bytes.begin() + static_cast<long>(data), bytes.begin() + static_cast<long>(next))});
    }
    // Data is padded to four bytes; a file may end without the last entry's padding.
    at = next < bytes.size() ? Padded(next) : next;
  }
  return true;
}

std::string TableSource(const std::vector<Resource>& resources, const std::string& sourceName) {
  std::ostringstream s;
  s << "// Generated from " << sourceName << " by restable. Do not edit.\n"
    << "#include \"platform/kernel32/resources.h\"\n\n"
    << "namespace {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    s << "alignas(4) const BYTE kData" << i << "[] = {";
    const auto& d = resources[i].data;
    for (size_t k = 0; k < d.size(); ++k) {
      if (k % 16 == 0) s << "\n   ";
      char hex[8];
      std::snprintf(hex, sizeof hex, " 0x%02x,", d[k]);
      s << hex;
    }
    if (d.empty()) s << "0";
    s << "\n};\n";
  }
  s << "const platform::ResourceEntry kEntries[] = {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    s << "    {" << r.type << ", " << r.id << ", " << r.language << ", " << r.data.size() << ", kData" << i << "},\n";
  }
  if (resources.empty()) s << "    {0, 0, 0, 0, nullptr},\n";
  s << "};\n}  // namespace\n\n"
    << "namespace platform {\n"
    << "ResourceTable ExecutableResources() { return {kEntries, " << resources.size() << "}; }\n"
    << "}  // namespace platform\n\n"
    << "// Referenced from the link line so that the archive member holding this table is linked.\n"
    << "extern \"C\" __attribute__((used)) const int tidalix_resources_linked = 1;\n";
  return s.str();
}

}  // namespace restable
