// SPDX-License-Identifier: MIT
// Test support of user32: a small virtual terminal. It takes the bytes a program wrote to its
// terminal and keeps the screen they leave, as a terminal of that size shows it: characters in
// cells (East Asian wide ones in two, by the host C library's widths, not ours), the cursor moved
// by carriage return, line feed and the cursor sequences the boxes use, lines wrapped and the
// screen scrolled when the text reaches the edge, underlining kept per cell. A screen capture is
// then compared with the picture expected, stored beside the test, and with the screen an
// independent terminal emulator (pyte) shows for the same bytes.
#pragma once

#include <string>
#include <vector>

namespace platform::user32::testing {

class VirtualTerminal {
 public:
  VirtualTerminal(size_t columns, size_t rows);

  // Interprets what a program wrote.
  void Feed(const std::string& bytes);
  // The terminal changes its size; what was shown keeps its place and is cut at the new edge.
  void Resize(size_t columns, size_t rows);

  // The screen as text: the lines scrolled away first, then every row of the screen, blanks at
  // the ends of lines and empty lines at the end left out; then, when anything is underlined,
  // one line "underlined: " with each underlined run, separated by blanks.
  std::string Capture() const;
  // The escape sequences and control bytes this terminal does not know, in the order seen. The
  // boxes use none, so a test expects this to stay empty.
  const std::vector<std::string>& Unknown() const { return unknown_; }

 private:
  struct Cell {
    std::string text;  // "" for the right half of a wide character
    bool underline = false;
  };
  void Put(const std::string& ch, size_t width);
  void LineFeed();
  void Csi(const std::string& params, char final);
  std::vector<Cell> BlankRow() const;

  size_t columns_, rows_;
  std::vector<std::vector<Cell>> screen_;
  std::vector<std::vector<Cell>> scrolled_;
  size_t row_ = 0, col_ = 0;
  bool pendingWrap_ = false;  // the last column was written; the next character starts a new line
  bool underline_ = false;
  std::vector<std::string> unknown_;
};

// Compares a capture with the picture in platform/user32/captures/NAME.txt; with
// TIDALIX_UPDATE_CAPTURES=1 in the environment it writes the picture instead (for a change of
// the drawing on purpose: look at every file that changed before committing it). Returns the
// difference as a message, empty when they are the same.
std::string CompareCapture(const std::string& name, const std::string& capture);

// What a terminal of some size was sent: the bytes written, each part followed by a change of
// the terminal's width to `resizeTo` (0: none; the rows stay).
struct TerminalPart {
  std::string bytes;
  size_t resizeTo = 0;
};

// The screen that pyte, a terminal emulator that is not ours (vt_testing_pyte.py, run by
// Debian's python3 with python3-pyte), shows for `parts` on a terminal of `columns` x `rows`, in
// the form of VirtualTerminal::Capture(). Empty, with the reason in *error, when it cannot run.
std::string IndependentCapture(size_t columns, size_t rows, const std::vector<TerminalPart>& parts, std::string* error);

}  // namespace platform::user32::testing
