// SPDX-License-Identifier: MIT
// Text as a terminal shows it: widths of characters and the wrapping of lines.
#include "platform/user32/screen_text.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace platform::user32 {
namespace {

// The code point of the UTF-8 character of `len` bytes at `p` (U+FFFD when it is malformed).
uint32_t CodePoint(const char* p, size_t len) {
  unsigned char lead = static_cast<unsigned char>(p[0]);
  if (len == 1) return lead < 0x80 ? lead : 0xFFFD;
  uint32_t cp = lead & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if ((c & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (c & 0x3F);
  }
  return cp;
}

// Columns of one character: the East Asian wide and fullwidth ranges take two, combining marks
// none (Unicode's East Asian Width, in the ranges the machine's code pages can give).
size_t CharWidth(uint32_t cp) {
  if (cp < 0x0300) return 1;  // below the first mark and the first wide range
  if (cp <= 0x036F) return 0;
  if (cp < 0x1100) return 1;
  if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x3099 && cp <= 0x309A)) return 0;
  // In order: the first range that does not end below the character decides.
  static constexpr uint32_t kWide[][2] = {{0x1100, 0x115F},   {0x2E80, 0x303E},  {0x3041, 0x3096}, {0x309B, 0x33FF},
                                          {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},  {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},
                                          {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},  {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
                                          {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  for (const auto& r : kWide) {
    if (cp < r[0]) return 1;
    if (cp <= r[1]) return 2;
  }
  return 1;
}

// Characters that never begin a line of Japanese text: closing marks, the prolonged sound mark
// and the small kana.
bool NoLineStart(std::string_view ch) {
  static const char* const kMarks[] = {
      "\xE3\x80\x81", "\xE3\x80\x82", "\xEF\xBC\x8C", "\xEF\xBC\x8E", "\xE3\x83\xBB", "\xEF\xBC\x9A", "\xEF\xBC\x9B",
      "\xEF\xBC\x9F", "\xEF\xBC\x81", "\xE3\x83\xBC", "\xEF\xBC\x89", "\xE3\x80\x8D", "\xE3\x80\x8F", "\xE3\x80\x91",
      "\xE3\x81\x81", "\xE3\x81\x83", "\xE3\x81\x85", "\xE3\x81\x87", "\xE3\x81\x89", "\xE3\x81\xA3", "\xE3\x82\x83",
      "\xE3\x82\x85", "\xE3\x82\x87", "\xE3\x82\xA1", "\xE3\x82\xA3", "\xE3\x82\xA5", "\xE3\x82\xA7", "\xE3\x82\xA9",
      "\xE3\x83\x83", "\xE3\x83\xA3", "\xE3\x83\xA5", "\xE3\x83\xA7"};
  for (const char* m : kMarks)
    if (ch == m) return true;
  return false;
}

}  // namespace

size_t Utf8CharLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

namespace {

// Calls `take(bytes, width)` for each character of `text` as the screen shows it (TextChar):
// `bytes` lies in `text`, or is a blank for a control byte.
template <typename Take>
void ForEachChar(const std::string& text, Take&& take) {
  for (size_t i = 0; i < text.size();) {
    size_t len = std::min(Utf8CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
    std::string_view ch(text.data() + i, len);
    if (ch == "\n") {
      take(ch, 0);
    } else if (len == 1 && (static_cast<unsigned char>(ch[0]) < 0x20 || ch[0] == 0x7f)) {
      if (ch != "\r") take(std::string_view(" "), 1);  // no control bytes on screen
    } else {
      take(ch, CharWidth(CodePoint(ch.data(), len)));
    }
    i += len;
  }
}

}  // namespace

std::vector<TextChar> TextChars(const std::string& text) {
  std::vector<TextChar> out;
  out.reserve(text.size());
  ForEachChar(text, [&out](std::string_view bytes, size_t width) { out.push_back({std::string(bytes), width}); });
  return out;
}

std::string TextCharsWithin(const std::string& text, size_t columns) {
  std::string out;
  size_t cols = 0;
  bool full = false;
  ForEachChar(text, [&](std::string_view bytes, size_t width) {
    if (full || cols + width > columns) {
      full = true;
      return;
    }
    out += bytes;
    cols += width;
  });
  return out;
}

// The sum of TextChars' widths, counted where the characters lie: a line break takes no column,
// any other control byte the one of the blank that shows it, a carriage return none.
size_t TextWidth(const std::string& s) {
  size_t n = 0;
  for (const char *p = s.data(), *end = p + s.size(); p < end;) {
    const unsigned char lead = static_cast<unsigned char>(*p);
    if (lead < 0x80) {
      n += lead == '\n' || lead == '\r' ? 0 : 1;
      ++p;
      continue;
    }
    size_t len = std::min(Utf8CharLength(lead), static_cast<size_t>(end - p));
    n += CharWidth(CodePoint(p, len));
    p += len;
  }
  return n;
}

namespace {

// A character on its way into a line: whether it lies in a path is known before wrapping. Its
// bytes lie in the text being wrapped (or are a blank that shows a control byte); `ch` is the
// byte of a one-byte character, 0 for any longer one, so that the marks that matter here are
// told apart without comparing texts.
struct Piece {
  std::string_view bytes;
  size_t width;
  bool path;
  char ch;
};

bool Separator(const Piece& p) { return p.ch == '\\' || p.ch == '/'; }

// The pieces of a text, those of a path marked. A path starts with a drive ("C:\\") or two
// backslashes at the start of a word, and runs to the end of the word after its last separator
// on that line (before the next path), blanks within it included: "C:\\Program Files\\Sample
// Tools\\README.TXT".
std::vector<Piece> Pieces(const std::string& text) {
  std::vector<Piece> out;
  out.reserve(text.size());
  ForEachChar(text, [&out](std::string_view bytes, size_t width) {
    out.push_back({bytes, width, false, bytes.size() == 1 ? bytes[0] : '\0'});
  });
  auto letter = [&](size_t i) {
    const char c = out[i].ch;
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  auto wordChar = [&](size_t i) { return out[i].ch != ' ' && out[i].ch != '\n'; };
  auto startsPath = [&](size_t i) {
    if (i > 0 && wordChar(i - 1) && out[i - 1].ch != '"' && out[i - 1].ch != '(') return false;
    if (i + 2 < out.size() && letter(i) && out[i + 1].ch == ':' && Separator(out[i + 2])) return true;
    return i + 1 < out.size() && out[i].ch == '\\' && out[i + 1].ch == '\\';
  };
  for (size_t i = 0; i < out.size(); ++i) {
    if (!startsPath(i)) continue;
    size_t last = i, j = i;
    for (; j < out.size() && out[j].ch != '\n' && !(j > i + 1 && startsPath(j)); ++j)
      if (Separator(out[j])) last = j;
    size_t end = last;
    while (end < j && wordChar(end)) ++end;
    for (size_t k = i; k < end; ++k) out[k].path = true;
    i = end > i ? end - 1 : i;
  }
  return out;
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, size_t width) {
  std::vector<std::string> out;
  std::vector<Piece> pieces = Pieces(text);
  std::vector<Piece> line;
  line.reserve(std::min(pieces.size(), width + 1));
  size_t cols = 0;
  auto flush = [&](size_t upTo, size_t skip) {
    std::string l;
    size_t bytes = 0;
    for (size_t i = 0; i < upTo; ++i) bytes += line[i].bytes.size();
    l.reserve(bytes);
    for (size_t i = 0; i < upTo; ++i) l += line[i].bytes;
    out.push_back(std::move(l));
    line.erase(line.begin(), line.begin() + static_cast<long>(std::min(line.size(), upTo + skip)));
    cols = 0;
    for (const Piece& c : line) cols += c.width;
  };
  // The break after a separator of the path that ends at line[k - 1] (or takes in c), at or
  // before k; 0 when the path has none on this line.
  auto separatorBreak = [&](size_t k, const Piece& c) -> size_t {
    for (; k > 0 && line[k - 1].path; --k) {
      const Piece& after = k < line.size() ? line[k] : c;
      if (Separator(line[k - 1]) && after.ch != ' ' && !Separator(after) && k >= 2) return k;
    }
    return 0;
  };
  for (const Piece& c : pieces) {
    if (c.ch == '\n') {
      flush(line.size(), 0);
      continue;
    }
    if (cols + c.width > width && !line.empty() && c.ch == ' ') {
      // The blank at the end of a full line goes, unless it is inside a path: a path breaks
      // after one of its separators before it breaks at a blank.
      if (size_t k = c.path ? separatorBreak(line.size(), c) : 0; k > 0) {
        flush(k, 0);
      } else {
        flush(line.size(), 0);
        continue;
      }
    }
    // What a break leaves on the line, with c after it, may still be too wide: break again.
    while (cols + c.width > width && !line.empty()) {
      // The last break: between line[k - 1] and what follows it (line[k], or c at the end).
      size_t k = line.size();
      bool found = false;
      for (; k > 0; --k) {
        const Piece& before = line[k - 1];
        const Piece& after = k < line.size() ? line[k] : c;
        if (before.path && Separator(before) && after.ch != ' ' && !Separator(after) && k >= 2) {
          flush(k, 0);
          found = true;
          break;
        }
        if (before.ch == ' ') {
          if (size_t sep = before.path ? separatorBreak(k - 1, before) : 0; sep > 0) {
            flush(sep, 0);
          } else {
            flush(k - 1, 1);
          }
          found = true;
          break;
        }
        if ((before.ch == '-' && k >= 2 && line[k - 2].ch != ' ' && after.ch != ' ') ||
            (before.width == 2 && after.width == 2 && !NoLineStart(after.bytes))) {
          flush(k, 0);
          found = true;
          break;
        }
      }
      if (!found) flush(line.size(), 0);
    }
    line.push_back(c);
    cols += c.width;
  }
  flush(line.size(), 0);
  return out;
}

}  // namespace platform::user32
