// SPDX-License-Identifier: MIT
// The reader of plain dialog templates. Texts in a template are UTF-16 (little-endian) and are
// turned into ANSI of the machine's code page, a character the code page lacks becoming "?".
#include "platform/user32/dialog_template.h"

#include "platform/core/codepage.h"

namespace platform::user32 {
namespace {

// A cursor over the caller's bytes, which it neither copies nor owns. Each read returns false when
// too few bytes remain. A failed read can already have moved the position, as when Dword gets only
// its low half, so the parser gives up at the first false instead of retrying.
class Reader {
 public:
  Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  bool Word(WORD* out) {
    // The subtraction is unsigned and cannot wrap because pos_ never passes size_; every method
    // that moves pos_ has to keep that so.
    if (size_ - pos_ < 2) return false;
    *out = static_cast<WORD>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  bool Dword(DWORD* out) {
    WORD lo = 0, hi = 0;
    if (!Word(&lo) || !Word(&hi)) return false;
    *out = lo | static_cast<DWORD>(hi) << 16;
    return true;
  }
  bool Short(short* out) {
    WORD w = 0;
    if (!Word(&w)) return false;
    *out = static_cast<short>(w);
    return true;
  }
  // A zero-terminated UTF-16 text whose first unit has been read already.
  bool Text(WORD first, unsigned codepage, std::string* out) {
    // Units are collected up to the zero, so a text that runs into the end of the data returns
    // false with *out untouched.
    std::u16string units;
    WORD w = first;
    while (w != 0) {
      units.push_back(static_cast<char16_t>(w));
      if (!Word(&w)) return false;
    }
    *out = ToAnsi(units, codepage);
    return true;
  }
  bool NameOrOrd(unsigned codepage, NameOrOrdinal* out) {
    WORD w = 0;
    if (!Word(&w)) return false;
    // The first word decides the form: 0xFFFF means an ordinal follows, 0 is an empty text, and
    // anything else is already the text's first unit, which is why Text takes it as an argument.
    if (w == 0xFFFF) {
      out->isOrdinal = true;
      return Word(&out->ordinal);
    }
    return Text(w, codepage, &out->text);
  }
  bool AlignDword() {
    // Rounds up to a multiple of four counted from the template's start, not from its address in
    // memory: 26 becomes 28, and 28 stays.
    size_t aligned = (pos_ + 3) & ~static_cast<size_t>(3);
    if (aligned > size_) return false;
    pos_ = aligned;
    return true;
  }
  bool Bytes(size_t n, std::vector<unsigned char>* out) {
    if (size_ - pos_ < n) return false;
    out->assign(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return true;
  }

  static std::string ToAnsi(const std::u16string& units, unsigned codepage) {
    std::string ansi;
    for (size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      // A surrogate pair is joined into one character, so one that the code page lacks gives a
      // single "?": 0xD83D 0xDE00 becomes 0x1F600. A half without its partner gives "?" by itself.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        ansi += '?';
        continue;
      }
      std::string utf8;
      if (c < 0x80) {
        utf8 = static_cast<char>(c);
      } else if (c < 0x800) {
        // For example, U+0131 becomes the bytes 0xC4 0xB1.
        utf8 = {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
      } else if (c < 0x10000) {
        utf8 = {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
      } else {
        utf8 = {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
      }
      std::string one;
      if (c < 0x80) ansi += static_cast<char>(c);
      else if (Utf8ToAnsi(utf8, codepage, &one)) ansi += one;
      else ansi += '?';
    }
    return ansi;
  }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

// The reads follow the order of the fields in the template, so none can be moved. *out is reset
// first, and after a false return it may hold the fields and items read up to that point.
bool ParseDialogTemplate(const void* data, size_t size, unsigned codepage, DialogTemplate* out) {
  *out = DialogTemplate{};
  if (data == nullptr) return false;
  Reader r(static_cast<const unsigned char*>(data), size);
  WORD cdit = 0;
  if (!r.Dword(&out->style) || !r.Dword(&out->exStyle)) return false;
  // The extended form starts with the words 1, 0xFFFF where a plain one has its style.
  if ((out->style & 0xFFFF) == 1 && (out->style >> 16) == 0xFFFF) return false;
  if (!r.Word(&cdit) || !r.Short(&out->x) || !r.Short(&out->y) || !r.Short(&out->cx) || !r.Short(&out->cy))
    return false;
  if (!r.NameOrOrd(codepage, &out->menu) || !r.NameOrOrd(codepage, &out->windowClass)) return false;
  WORD first = 0;
  if (!r.Word(&first) || !r.Text(first, codepage, &out->title)) return false;
  // The font fields are present only with this style bit; reading them without it would consume
  // the first item's bytes.
  if (out->style & DS_SETFONT) {
    out->hasFont = true;
    if (!r.Word(&out->pointSize) || !r.Word(&first) || !r.Text(first, codepage, &out->face)) return false;
  }
  for (WORD i = 0; i < cdit; ++i) {
    DialogItemTemplate item;
    // Aligning before each item rather than after it means the last one needs no padding behind
    // it.
    if (!r.AlignDword()) return false;
    if (!r.Dword(&item.style) || !r.Dword(&item.exStyle) || !r.Short(&item.x) || !r.Short(&item.y) ||
        !r.Short(&item.cx) || !r.Short(&item.cy) || !r.Word(&item.id))
      return false;
    if (!r.NameOrOrd(codepage, &item.windowClass) || !r.NameOrOrd(codepage, &item.title)) return false;
    // Creation data: a size word that counts itself, then the bytes.
    WORD extra = 0;
    if (!r.Word(&extra)) return false;
    // A size word of 6 is followed by 4 bytes; 0, 1 and 2 all mean no data, and the test also
    // keeps the subtraction from wrapping.
    if (extra > 2 && !r.Bytes(extra - 2u, &item.creationData)) return false;
    out->items.push_back(std::move(item));
  }
  return true;
}

}  // namespace platform::user32
