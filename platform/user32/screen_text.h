// SPDX-License-Identifier: MIT
// Text as a terminal shows it: the columns a UTF-8 text takes and its wrapping into lines of a
// width, shared by the frames of boxes and by the tool's own output.
#pragma once

#include <string>
#include <vector>

namespace platform::user32 {

// Byte length of the UTF-8 character that starts with `lead` (1 for a byte that starts none).
size_t Utf8CharLength(unsigned char lead);

// One character of a text as the screen shows it: its bytes and the columns it takes. A line
// feed is itself with no width; any other control byte is a blank (carriage returns go).
struct TextChar {
  std::string bytes;
  size_t width;
};
std::vector<TextChar> TextChars(const std::string& utf8);
// The bytes of TextChars' characters from the start of the text on, as long as they fit in
// `columns` columns together, without a text made per character.
std::string TextCharsWithin(const std::string& utf8, size_t columns);

// Columns a UTF-8 text takes on a terminal: two for an East Asian wide character, none for a
// combining mark, one for any other.
size_t TextWidth(const std::string& utf8);

// Splits a text into lines at LF, wrapping a line wider than `width` columns at its last place
// that allows a break and fits: a blank (the blank goes), after a hyphen inside a word, or
// between two East Asian wide characters (unless the second may not begin a line); a word
// longer than a line is cut between characters. A path ("C:\..." or "\\server\...", to the
// end of the word after its last separator) breaks after a backslash or slash of its own in
// preference to a blank inside it, so that its folder names stay whole where they can.
std::vector<std::string> WrapText(const std::string& utf8, size_t width);

}  // namespace platform::user32
