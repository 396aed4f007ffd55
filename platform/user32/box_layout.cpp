// SPDX-License-Identifier: MIT
// The frame of a box on a terminal, and the access keys of labels.
#include "platform/user32/box_layout.h"

#include <algorithm>

namespace platform::user32 {
namespace {

// A part of the frame: what it shows (for its width) and the bytes written (with escapes).
struct Cell {
  std::string shown;
  std::string bytes;
};

Cell Button(const BoxButton& b, bool focused, bool attributes) {
  Cell c;
  std::string left = focused ? "[ " : "  ", right = focused ? " ]" : "  ";
  std::string key;  // plain text: the access key follows the label, "Yes (Y)"
  c.shown = left;
  c.bytes = left;
  bool marked = false;
  for (size_t i = 0; i < b.label.size();) {
    if (b.label[i] == '&' && i + 1 < b.label.size()) {
      if (b.label[i + 1] == '&') {
        c.shown += '&';
        c.bytes += '&';
        i += 2;
        continue;
      }
      size_t len = std::min(Utf8CharLength(static_cast<unsigned char>(b.label[i + 1])), b.label.size() - i - 1);
      std::string ch = b.label.substr(i + 1, len);
      c.shown += ch;
      c.bytes += marked || !attributes ? ch : "\x1b[4m" + ch + "\x1b[24m";
      // A label that shows its key already, "(&Y)", needs no second one.
      if (!marked && !attributes && !(i > 0 && b.label[i - 1] == '(')) key = " (" + ch + ")";
      marked = true;
      i += 1 + len;
      continue;
    }
    c.shown += b.label[i];
    c.bytes += b.label[i];
    ++i;
  }
  c.shown += key + right;
  c.bytes += key + right;
  return c;
}

// The icon's mark at the start of the text, as wide on every line.
const char* IconMark(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error: return "(X) ";
    case BoxIcon::Question: return "(?) ";
    case BoxIcon::Warning: return "/!\\ ";
    case BoxIcon::Information: return "(i) ";
    default: return "";
  }
}

// Cuts a text to `width` columns, "..." ending it when it was longer.
std::string Shorten(const std::string& text, size_t width) {
  if (TextWidth(text) <= width) return text;
  return (width >= 3 ? TextCharsWithin(text, width - 3) : std::string()) + "...";
}

// The text up to its first line break as the screen sees one (a line feed that is a character of
// its own, not a byte swallowed by a malformed character before it): all a first line needs.
std::string FirstLineOf(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') return text.substr(0, i);
    i += std::min(Utf8CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
  }
  return text;
}

// A button in at most `width` columns. One too wide keeps its brackets and shows the start of
// its label, "...", and its access key after it, "[ Tumune ... (v) ]", while there is room for it.
Cell FittedButton(const BoxButton& b, bool focused, bool attributes, size_t width) {
  Cell full = Button(b, focused, attributes);
  if (TextWidth(full.shown) <= width) return full;
  std::string left = focused ? "[ " : "  ", right = focused ? " ]" : "  ";
  std::string key = AccessKey(b.label).empty() ? "" : [&] {
    // The key as the label writes it, not folded.
    for (size_t i = 0; i + 1 < b.label.size(); ++i) {
      if (b.label[i] != '&') continue;
      if (b.label[i + 1] == '&') {
        ++i;
        continue;
      }
      return b.label.substr(
          i + 1, std::min(Utf8CharLength(static_cast<unsigned char>(b.label[i + 1])), b.label.size() - i - 1));
    }
    return std::string();
  }();
  size_t room = width > 4 ? width - 4 : 0;
  std::string suffix = key.empty() ? "" : " (" + key + ")";
  if (room < TextWidth(suffix) + 4) suffix.clear();  // too narrow: the start of the label only
  std::string label = Shorten(PlainLabel(b.label), room - TextWidth(suffix));
  if (TextWidth(label) > room - TextWidth(suffix)) label = WrapText(label, std::max<size_t>(room, 1)).front();
  Cell c;
  c.shown = left + label + suffix + right;
  c.bytes = left + label + (suffix.empty() || !attributes ? suffix : " (\x1b[4m" + key + "\x1b[24m)") + right;
  return c;
}

}  // namespace

std::string CentredFrame(const std::string& frame, size_t columns) {
  size_t eol = frame.find("\r\n");
  size_t width = TextWidth(frame.substr(0, eol));
  if (eol == std::string::npos || width >= columns) return frame;
  std::string indent((columns - width) / 2, ' '), out;
  for (size_t at = 0; at < frame.size();) {
    size_t end = frame.find("\r\n", at);
    end = end == std::string::npos ? frame.size() : end + 2;
    out += indent + frame.substr(at, end - at);
    at = end;
  }
  return out;
}

std::string AccessKey(const std::string& label) {
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    size_t len = std::min(Utf8CharLength(static_cast<unsigned char>(label[i + 1])), label.size() - i - 1);
    return FoldKey(label.substr(i + 1, len));
  }
  return "";
}

std::string PlainLabel(const std::string& label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) {
      if (label[i + 1] == '&') out += '&';
      else out += label[i + 1];
      ++i;
      continue;
    }
    if (label[i] != '&') out += label[i];
  }
  return out;
}

std::string FoldKey(const std::string& utf8) {
  std::string out = utf8;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

BoxIcon IconOfStyle(unsigned style) {
  switch (style & 0xF0) {  // MB_ICONMASK
    case 0x10: return BoxIcon::Error;
    case 0x20: return BoxIcon::Question;
    case 0x30: return BoxIcon::Warning;
    case 0x40: return BoxIcon::Information;
    default: return BoxIcon::None;
  }
}

std::string DrawBox(const std::string& caption, const std::string& text, const std::vector<BoxButton>& buttons,
                    int focus, const BoxLook& look) {
  // The frame is two columns wider than its inside, text and buttons two in from each edge.
  const size_t most = std::max<size_t>(look.columns, 16) - 2;
  const std::string mark = IconMark(look.icon);
  const size_t markWidth = TextWidth(mark);
  std::vector<std::string> lines = WrapText(text, most - 4 - markWidth);
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = (i == 0 ? mark : std::string(markWidth, ' ')) + lines[i];

  // Buttons in rows: as many as fit side by side, one blank apart. A label is one line, and its
  // control bytes go to the screen as blanks, as a text's do.
  std::vector<Cell> cells;
  for (size_t i = 0; i < buttons.size(); ++i) {
    BoxButton b = buttons[i];
    for (char& ch : b.label)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = ' ';
    cells.push_back(FittedButton(b, static_cast<int>(i) == focus, look.attributes, most - 4));
  }
  std::vector<std::vector<Cell>> rows;
  std::vector<size_t> rowWidths;
  for (Cell& c : cells) {
    size_t w = TextWidth(c.shown);
    if (rows.empty() || rowWidths.back() + 1 + w > most - 4) {
      rows.push_back({c});
      rowWidths.push_back(w);
    } else {
      rows.back().push_back(c);
      rowWidths.back() += 1 + w;
    }
  }

  std::string cap = Shorten(WrapText(FirstLineOf(caption), 1000).front(), most - 4);
  size_t inner = std::min<size_t>(30, most);
  inner = std::max(inner, TextWidth(cap) + 4);
  std::vector<size_t> lineWidths;
  lineWidths.reserve(lines.size());
  for (const std::string& l : lines) {
    lineWidths.push_back(TextWidth(l));
    inner = std::max(inner, lineWidths.back() + 4);
  }
  for (size_t w : rowWidths) inner = std::max(inner, w + 4);

  std::string out;
  out.reserve((lines.size() + rows.size() + 4) * (inner + 4));
  auto edge = [&](const std::string& title) {
    std::string top = "+";
    size_t used = 0;
    if (!title.empty()) {
      top += "- " + title + " ";
      used = TextWidth(title) + 3;
    }
    top += std::string(inner - used, '-') + "+\r\n";
    return top;
  };
  // A line of the inside: `bytes` (which show as `width` columns) `indent` columns in.
  auto row = [&](size_t width, const std::string& bytes, size_t indent) {
    out += '|';
    out.append(indent, ' ');
    out += bytes;
    out.append(inner - indent - width, ' ');
    out += "|\r\n";
  };
  out += edge(cap);
  row(0, "", 0);
  for (size_t i = 0; i < lines.size(); ++i) row(lineWidths[i], lines[i], 2);
  row(0, "", 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string shown, bytes;
    for (size_t i = 0; i < rows[r].size(); ++i) {
      shown += (i > 0 ? " " : "") + rows[r][i].shown;
      bytes += (i > 0 ? " " : "") + rows[r][i].bytes;
    }
    row(TextWidth(shown), bytes, (inner - rowWidths[r]) / 2);
  }
  out += edge("");
  return out;
}

}  // namespace platform::user32
