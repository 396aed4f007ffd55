// SPDX-License-Identifier: MIT
// Texts kept one after another in one string, each led by its length in four bytes, so that a
// table of a million paths holds a small offset for each instead of a string of its own. Offset 0
// is the empty text. Used by the manifest's file table and the install's journal.
#pragma once

#include <cstdint>
#include <string>

namespace tidalix {

class TextArena {
 public:
  // The offset of a copy of `text` (0 for "", which is never stored).
  uint32_t Put(const std::string& text) {
    if (text.empty()) return 0;
    uint32_t at = static_cast<uint32_t>(bytes_.size());
    uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    bytes_.append(text);
    return at;
  }
  std::string Text(uint32_t at) const { return bytes_.substr(at + 4, Length(at)); }
  bool Holds(uint32_t at, const std::string& text) const {
    return Length(at) == text.size() && bytes_.compare(at + 4, text.size(), text) == 0;
  }
  void shrink_to_fit() { bytes_.shrink_to_fit(); }

 private:
  uint32_t Length(uint32_t at) const {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= uint32_t(static_cast<unsigned char>(bytes_[at + i])) << (8 * i);
    return n;
  }
  std::string bytes_ = std::string(4, '\0');
};

}  // namespace tidalix
