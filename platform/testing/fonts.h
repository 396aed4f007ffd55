// SPDX-License-Identifier: MIT
// Test support: the smallest files of each font format that AddFontResourceA adds, made by our
// own code. Only their structure is a font's: they hold no glyph that could be drawn.
#pragma once

#include <cstdint>
#include <string>

namespace platform::testing {

// A TrueType font (an sfnt with the tables every one has). Its table offsets count from `base`,
// for a font placed that far into a collection.
std::string TinyTrueTypeFont(uint32_t base = 0);
// A TrueType collection holding that font.
std::string TinyFontCollection();
// A raster font resource (.FNT, version 3.0).
std::string TinyRasterFont();
// A font resource file (.FON): a 16-bit executable whose resource table holds one RT_FONT.
std::string TinyFontResourceFile();

}  // namespace platform::testing
