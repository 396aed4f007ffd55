// SPDX-License-Identifier: MIT
// Whether a file holds a font that AddFontResourceA can add: a TrueType or OpenType font (an
// sfnt, alone or in a collection), a raster font resource (.FNT), or a font resource file (.FON,
// .FOT: a 16-bit executable with font resources). Only the structure is looked at, well enough
// to tell a font from a file that holds none; the glyphs are never read.
#pragma once

#include <cstdint>

namespace platform {

// `fd`: the file, open for reading; `size`: its size. False also when it cannot be read.
bool HoldsFont(int fd, uint64_t size);

}  // namespace platform
