// SPDX-License-Identifier: MIT
// The virtual terminal of vt_testing.h, and its own tests: the cursor, wrapping at the edge,
// wide characters, the erase sequences and underlining, since every screen capture rests on it,
// each also read by the independent emulator; and running that emulator.
// Compiled into the user32 test executable only (its name ends in _test).
#include "platform/user32/vt_testing.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/testing/testing.h"

namespace platform::user32::testing {
namespace {

// The host's own UTF-8 decoding and widths, in a locale of their own so the process's stays.
locale_t Utf8() {
  // Created on the first call and kept for the rest of the process, so Feed can install it each
  // time without building another.
  static locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return l;
}

}  // namespace

VirtualTerminal::VirtualTerminal(size_t columns, size_t rows) : columns_(columns), rows_(rows) {
  // BlankRow reads columns_, which the initializer list has already set. From here on screen_
  // holds rows_ rows of columns_ cells each.
  screen_.assign(rows_, BlankRow());
}

// A blank cell holds one space, not the empty string: empty text marks the right half of a wide
// character, and both Capture and Resize rely on that difference.
std::vector<VirtualTerminal::Cell> VirtualTerminal::BlankRow() const { return std::vector<Cell>(columns_, Cell{" "}); }

// Moves down without touching the column, so "ab", line feed, "cd" puts the c in the third column.
// On the bottom row the screen moves up instead and row_ stays.
void VirtualTerminal::LineFeed() {
  pendingWrap_ = false;
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  // The top row is saved before it is erased, because Capture prints the scrolled rows ahead of
  // the screen. One row goes and one comes, so the row count holds.
  scrolled_.push_back(screen_.front());
  screen_.erase(screen_.begin());
  screen_.push_back(BlankRow());
}

void VirtualTerminal::Put(const std::string& ch, size_t width) {
  if (width == 0) {  // a combining mark joins the character before it
    if (col_ > 0) screen_[row_][col_ - 1].text += ch;
    return;
  }
  // On 5 columns, "ab" and a wide character leave col_ at 4; a second wide one needs 4 + 2 = 6
  // columns, so it starts the next line and the last cell stays blank.
  if (pendingWrap_ || col_ + width > columns_) {
    // A wide character that does not fit in the last column goes to the next line, as the
    // narrow one after a full line does.
    col_ = 0;
    // This also clears pendingWrap_, so one full line causes one wrap.
    LineFeed();
  }
  // A wide character on a one-column terminal fits on no line and is not written; without this
  // test the right half would land outside the row.
  if (width > columns_) return;
  screen_[row_][col_] = Cell{ch, underline_};
  if (width == 2) screen_[row_][col_ + 1] = Cell{"", underline_};
  col_ += width;
  // A full line leaves the cursor on its last column and only notes the wrap. With 4 columns,
  // "abcd\r\nef" therefore gives two lines; wrapping at once would put an empty one between them.
  if (col_ == columns_) {
    col_ = columns_ - 1;
    pendingWrap_ = true;
  }
}

// Carries out one control sequence, given the text between the bracket and the final byte.
// Whatever it can't carry out goes to unknown_, so a test sees it instead of a silently different
// screen.
void VirtualTerminal::Csi(const std::string& params, char final) {
  std::vector<int> n;
  std::stringstream in(params);
  std::string part;
  while (std::getline(in, part, ';')) n.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
  // A missing parameter and a zero both take the fallback: "A" and "0A" each move up one row.
  auto arg = [&](size_t i, int fallback) { return i < n.size() && n[i] > 0 ? n[i] : fallback; };
  // Private forms such as "?25l" are reported whole here, before their parameters could be acted
  // on as plain numbers.
  bool digits = params.find_first_not_of("0123456789;") == std::string::npos;
  if (!digits) {
    unknown_.push_back("CSI " + params + final);
    return;
  }
  switch (final) {
    case 'A':
      // Limited before subtracting because row_ is unsigned: 5 up from row 1 takes off 1 and stops
      // at row 0.
      row_ -= std::min<size_t>(row_, static_cast<size_t>(arg(0, 1)));
      pendingWrap_ = false;
      break;
    case 'H':
      // Positions count from 1 in the sequence and from 0 here, so a bare "H" becomes row 0,
      // column 0. Positions past the edge stop at the last row or column.
      row_ = std::min<size_t>(static_cast<size_t>(arg(0, 1)) - 1, rows_ - 1);
      col_ = std::min<size_t>(static_cast<size_t>(arg(1, 1)) - 1, columns_ - 1);
      pendingWrap_ = false;
      break;
    case 'J': {
      // The mode is read directly, since 0 has a meaning of its own here and must not be replaced
      // by a fallback.
      int mode = n.empty() ? 0 : n[0];
      if (mode == 0) {
        // The cell under the cursor is erased too, then the rest of its row and all rows below;
        // the cursor stays.
        for (size_t c = col_; c < columns_; ++c) screen_[row_][c] = Cell{" "};
        for (size_t r = row_ + 1; r < rows_; ++r) screen_[r] = BlankRow();
      } else if (mode == 2) {
        // The cursor doesn't move, which is why a program that wants to start at the top sends "H"
        // as well.
        screen_.assign(rows_, BlankRow());
      } else {
        unknown_.push_back("CSI " + params + final);
      }
      break;
    }
    case 'm':
      // A bare "m" means the same as "0m": underlining off.
      if (n.empty()) n.push_back(0);
      for (int v : n) {
        if (v == 0 || v == 24) underline_ = false;
        else if (v == 4) underline_ = true;
        else unknown_.push_back("SGR " + std::to_string(v));
      }
      break;
    default: unknown_.push_back("CSI " + params + final);
  }
}

// Walks the bytes once, acting on escape sequences and control bytes and passing decoded
// characters to Put. Decoding state is local, so a character or sequence has to be whole within
// one call. The thread's locale is switched for the loop and put back at the end.
void VirtualTerminal::Feed(const std::string& bytes) {
  locale_t previous = uselocale(Utf8());
  mbstate_t state{};
  for (size_t i = 0; i < bytes.size();) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == '\x1b') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
        if (j < bytes.size()) Csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else {
        unknown_.push_back("ESC " + bytes.substr(i + 1, 1));
        i += 2;
      }
      continue;
    }
    if (b == '\r') {
      col_ = 0;
      pendingWrap_ = false;
      ++i;
      continue;
    }
    if (b == '\n') {
      LineFeed();
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7f) {
      unknown_.push_back("control " + std::to_string(b));
      ++i;
      continue;
    }
    wchar_t wc = 0;
    // mbrtowc reports an invalid or an incomplete character with values near the top of size_t, so
    // the one comparison with the bytes left catches both.
    size_t len = mbrtowc(&wc, bytes.data() + i, bytes.size() - i, &state);
    if (len == 0 || len > bytes.size() - i) {  // malformed: shown as the replacement character
      // After an error the conversion state can't be relied on; it starts afresh, and decoding
      // resumes at the very next byte.
      state = mbstate_t{};
      Put("\xEF\xBF\xBD", 1);
      unknown_.push_back("malformed UTF-8 at byte " + std::to_string(i));
      ++i;
      continue;
    }
    // wcwidth gives -1 for a character it can't print; that one takes a single cell.
    int width = wcwidth(wc);
    Put(bytes.substr(i, len), width < 0 ? 1 : static_cast<size_t>(width));
    i += len;
  }
  uselocale(previous);
}

void VirtualTerminal::Resize(size_t columns, size_t rows) {
  for (auto& line : screen_) {
    // The left half of a wide character whose right half is cut off goes too.
    bool cutWide = columns < columns_ && line[columns].text.empty();
    line.resize(columns, Cell{" "});
    if (cutWide) line.back() = Cell{" "};
  }
  // Set only now: the loop above compares with the old width, while the blank rows added below
  // need the new one.
  columns_ = columns;
  // Fewer rows: those below the cursor go first, then the top ones scroll away.
  while (screen_.size() > rows && screen_.size() - 1 > row_) screen_.pop_back();
  // The cursor is on the last row by now, so each row taken from the top lowers row_ by one to
  // keep it on the same text. Going from 4 rows to 2 with the cursor on row 2 drops row 3, scrolls
  // row 0 away and leaves row_ at 1.
  while (screen_.size() > rows) {
    scrolled_.push_back(screen_.front());
    screen_.erase(screen_.begin());
    --row_;
  }
  while (screen_.size() < rows) screen_.push_back(BlankRow());
  rows_ = rows;
  col_ = std::min(col_, columns_ - 1);
  pendingWrap_ = false;
}

std::string VirtualTerminal::Capture() const {
  std::vector<std::string> lines;
  std::string underlined;
  // Adds one row to both results. Trailing blanks are cut from the line but kept in an underlined
  // run, and a run doesn't continue into the next row.
  auto take = [&](const std::vector<Cell>& row) {
    std::string line;
    std::string run;
    for (const Cell& c : row) {
      line += c.text;
      if (c.underline) {
        run += c.text;
      } else if (!run.empty()) {
        underlined += (underlined.empty() ? "" : " ") + run;
        run.clear();
      }
    }
    // Closes a run that reaches the right edge, where no plain cell follows to end it.
    if (!run.empty()) underlined += (underlined.empty() ? "" : " ") + run;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  };
  for (const auto& row : scrolled_) take(row);
  for (const auto& row : screen_) take(row);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  if (!underlined.empty()) out += "underlined: " + underlined + "\n";
  return out;
}

std::string CompareCapture(const std::string& name, const std::string& capture) {
  std::string path = platform::testing::SourceDir() + "/platform/user32/captures/" + name + ".txt";
  const char* update = std::getenv("TIDALIX_UPDATE_CAPTURES");
  if (update != nullptr && std::string(update) == "1") {
    // Returning the empty message makes the comparison count as a match while pictures are being
    // written.
    std::ofstream(path, std::ios::binary) << capture;
    return "";
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return "no picture " + path + " (TIDALIX_UPDATE_CAPTURES=1 writes it)\nthe screen:\n" + capture;
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == capture) return "";
  return "the screen differs from " + path + "\nexpected:\n" + expected.str() + "shown:\n" + capture;
}

// The script gets the size, then for each part its bytes in a file and, where wanted, the resize
// that follows, so the argument order is the order of events. A blank screen also gives an empty
// result: callers tell failure by *error, which is set only then.
std::string IndependentCapture(size_t columns, size_t rows, const std::vector<TerminalPart>& parts,
                               std::string* error) {
  // Debian's interpreter, which python3-pyte installs for; another python3 on the PATH may not
  // have it.
  const std::string python = "/usr/bin/python3";
  std::string script = platform::testing::SourceDir() + "/platform/user32/vt_testing_pyte.py";
  platform::testing::TempFolder folder("pyte");
  std::vector<std::string> argv = {python, script, std::to_string(columns), std::to_string(rows)};
  for (size_t i = 0; i < parts.size(); ++i) {
    argv.push_back(folder.Write("part" + std::to_string(i), parts[i].bytes));
    if (parts[i].resizeTo != 0) argv.push_back("resize=" + std::to_string(parts[i].resizeTo));
  }
  platform::testing::RunResult r = platform::testing::Run(argv);
  if (r.status != 0) {
    *error =
        python + " " + script + " exited with " + std::to_string(r.status) + ": " + r.err +
        (r.err.find("No module named 'pyte'") != std::string::npos ? "(scripts/deps.sh installs python3-pyte)" : "");
    return "";
  }
  return r.out;
}

namespace {

TEST(VirtualTerminal, CursorLinesAndErasing) {
  struct Case {
    const char* what;
    size_t columns, rows;
    std::string bytes;
    std::string screen;
    const char* pyteDiffers = nullptr;  // why the independent emulator shows another screen
  } cases[] = {
      {"carriage return and line feed", 10, 4, "ab\r\ncd\rX", "ab\nXd\n"},
      {"a line feed alone keeps the column", 10, 4, "ab\ncd", "ab\n  cd\n"},
      {"a full line wraps only with the next character", 4, 4, "abcd\r\nef", "abcd\nef\n"},
      {"text past the edge goes on the next line", 4, 4, "abcdef", "abcd\nef\n"},
      {"the bottom line scrolls the screen up", 4, 2, "a\r\nb\r\nc", "a\nb\nc\n"},
      {"cursor up and overwrite", 10, 4, "one\r\ntwo\r\n\r\x1b[2AONE", "ONE\ntwo\n"},
      {"cursor up stops at the top", 10, 4, "a\r\x1b[5Ab", "b\n"},
      {"home and clear", 10, 4, "abc\r\ndef\x1b[H\x1b[2Jx", "x\n"},
      {"erase from the cursor", 10, 4, "abc\r\ndef\r\nghi\r\x1b[2Ad\x1b[J", "d\n"},
      {"wide characters take two cells", 6, 2, "\xE5\x89\x8A\xE9\x99\xA4x", "\xE5\x89\x8A\xE9\x99\xA4x\n"},
      {"a wide character never splits at the edge", 5, 3, "ab\xE5\x89\x8A\xE9\x99\xA4",
       "ab\xE5\x89\x8A\n\xE9\x99\xA4\n",
       "pyte puts a wide character that reaches past the edge into the last column and drops its right half; "
       "a real terminal (tmux, for one) takes it to the next line"},
      {"underlined runs", 20, 2, "a\x1b[4mY\x1b[24mes \x1b[4mN\x1b[0mo", "aYes No\nunderlined: Y N\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualTerminal vt(c.columns, c.rows);
    vt.Feed(c.bytes);
    EXPECT_EQ(vt.Capture(), c.screen);
    EXPECT_TRUE(vt.Unknown().empty());
    std::string error;
    std::string independent = IndependentCapture(c.columns, c.rows, {{c.bytes, 0}}, &error);
    EXPECT_EQ(error, "");
    // A case with a noted difference must really differ, so the note fails the test once the
    // emulator agrees.
    if (c.pyteDiffers == nullptr) EXPECT_EQ(independent, c.screen);
    else EXPECT_NE(independent, c.screen) << c.pyteDiffers << " (no longer?)";
  }
}

TEST(VirtualTerminal, WhatItDoesNotKnowIsNamed) {
  VirtualTerminal vt(10, 2);
  // The literal is split because "\x1b7" would be read as one longer hex escape. The bad byte
  // comes after 15 others, hence "byte 15" below.
  vt.Feed(
      "a\x07\x1b[31m\x1b[?25l\x1b"
      "7\xFF");
  EXPECT_EQ(vt.Unknown(),
            (std::vector<std::string>{"control 7", "SGR 31", "CSI ?25l", "ESC 7", "malformed UTF-8 at byte 15"}));
}

TEST(VirtualTerminal, ResizingCutsAtTheNewEdge) {
  VirtualTerminal vt(10, 3);
  vt.Feed("0123456789\r\nabc");
  // The cursor is on row 1, so the empty row 2 is dropped and nothing scrolls yet. The line feed
  // that follows then pushes "0123" off the two-row screen.
  vt.Resize(4, 2);
  vt.Feed("\r\nZ");
  EXPECT_EQ(vt.Capture(), "0123\nabc\nZ\n");
}

}  // namespace
}  // namespace platform::user32::testing
