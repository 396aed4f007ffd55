// SPDX-License-Identifier: MIT
// Any caption, text and button labels in the machine's code page (an uninstall block's texts reach
// the terminal this way), converted to UTF-8 as a message box converts them and drawn as a box at
// any width: the frame stays closed, every line as wide as the first and none wider than the
// terminal (16 columns at the least).
//
// Input: the first byte picks the columns, the second the code page, the icon and whether
// attributes are used; the rest is split at NULs into the caption, the text and up to eight labels.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/user32/screen.h"

using namespace platform::user32;

namespace {

// The lines a frame leaves on the screen, without the attributes' escapes. Nothing but the
// underline's escapes and the line ends is a control byte: none of the texts reaches the terminal
// as one.
std::vector<std::string> Capture(const std::string& frame) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < frame.size();) {
    // The bytes up to the next control byte go onto the line at once.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(frame.data());
    size_t run = i;
    while (run < frame.size() && bytes[run] >= 0x20 && bytes[run] != 0x7f) ++run;
    line.append(frame, i, run - i);
    i = run;
    if (i == frame.size()) break;
    if (frame.compare(i, 4, "\x1b[4m") == 0 || frame.compare(i, 5, "\x1b[24m") == 0) {
      i = frame.find('m', i) + 1;
      continue;
    }
    if (frame.compare(i, 2, "\r\n") != 0) std::abort();
    lines.push_back(std::move(line));
    line.clear();
    i += 2;
  }
  if (!line.empty()) std::abort();  // every line ends in CR LF
  return lines;
}

// Columns of a line on the screen: a line of ASCII bytes (printable, as Capture found) takes one
// column a byte; any other is measured as the screen measures it.
size_t Width(const std::string& line) {
  for (const char *p = line.data(), *end = p + line.size(); p < end; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) return TextWidth(line);
  return line.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  BoxLook look;
  look.columns = data[0];
  look.attributes = data[1] & 1;
  look.icon = static_cast<BoxIcon>((data[1] >> 1) % 5);
  static const unsigned kCodepages[] = {1252, 932, 936, 1250, 874, 950, 949, 1254};
  unsigned codepage = kCodepages[(data[1] >> 4) % 8];
  std::vector<std::string> parts = {""};
  for (size_t i = 2; i < size; ++i) {
    if (data[i] == '\0') parts.emplace_back();
    else parts.back() += static_cast<char>(data[i]);
  }
  for (std::string& part : parts) part = platform::AnsiToUtf8(part, codepage);
  parts.resize(std::max<size_t>(parts.size(), 2));
  std::vector<BoxButton> buttons;
  for (size_t i = 2; i < parts.size() && buttons.size() < 8; ++i) buttons.push_back({parts[i], static_cast<int>(i)});
  int focus = buttons.empty() ? 0 : data[1] % static_cast<int>(buttons.size());
  std::vector<std::string> screen = Capture(DrawBox(parts[0], parts[1], buttons, focus, look));
  if (screen.empty()) std::abort();
  size_t width = Width(screen[0]);
  if (width > std::max<size_t>(look.columns, 16)) std::abort();
  for (const std::string& line : screen)
    if (Width(line) != width) std::abort();
  return 0;
}
