// SPDX-License-Identifier: MIT
// Drawing contexts for the windows of user32: a dialog hands one to its colour messages, and the
// dialog procedure sets its background colour there.
#pragma once

#include "windows.h"

namespace platform {

// A new drawing context, background white. Released with ReleaseDrawingContext.
HDC CreateDrawingContext();
void ReleaseDrawingContext(HDC dc);

// The lfWeight of a font object (stock or created), 0 for anything that is not a font.
int FontWeight(HFONT font);

}  // namespace platform

// GetBkColor(HDC) is declared in windows.h with the other gdi32 functions.
