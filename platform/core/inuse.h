// SPDX-License-Identifier: MIT
// Whether a file of the machine is in use, and the pieces of that answer that live in other
// libraries: a file is in use while any process of the machine holds it open through the
// stand-in, runs from it, or has it loaded as a font resource.
#pragma once

#include <string>

namespace platform {

// True while the font file (host path) is loaded with AddFontResourceA on this machine (gdi32).
bool IsFontLoaded(const std::string& hostPath);

// The machine's restart: forget the loaded fonts and load those the Fonts key lists (gdi32).
void ReloadFontsAtRestart();

}  // namespace platform
