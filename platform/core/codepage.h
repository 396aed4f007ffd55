// SPDX-License-Identifier: MIT
// Texts between the machine's ANSI code page and UTF-8, through iconv.
#pragma once

#include <string>

namespace platform {

// The iconv name of a Windows code page ("CP1252", "CP932", ...), or "" for one it cannot name.
std::string IconvName(unsigned codepage);
// ANSI text of `codepage` to UTF-8; bytes that do not convert become U+FFFD.
std::string AnsiToUtf8(const std::string& text, unsigned codepage);
// UTF-8 to ANSI of `codepage`. False when a character has no form in that code page (or the
// text is no valid UTF-8); *out then holds nothing useful.
bool Utf8ToAnsi(const std::string& text, unsigned codepage, std::string* out);

// Whether `c` starts a two-byte character in the double-byte code pages (932, 936, 949, 950);
// the byte after it is the character's second byte, whatever its value. Always false for the
// single-byte code pages.
bool IsLeadByte(unsigned codepage, unsigned char c);

}  // namespace platform
