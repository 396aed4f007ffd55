// SPDX-License-Identifier: MIT
// Drawing contexts: a background colour per context, read and changed with GetBkColor and
// SetBkColor.
#include "platform/gdi32/dc.h"

#include "platform/gdi32/objects.h"

namespace platform {

HDC CreateDrawingContext() {
  gdi::GdiObject o;
  // The kind has to be DrawingContext because GetBkColor and ReleaseDrawingContext look the handle
  // up under that kind.
  o.kind = gdi::Kind::DrawingContext;
  o.background = RGB(255, 255, 255);
  return static_cast<HDC>(gdi::AddObject(o));
}

void ReleaseDrawingContext(HDC dc) { gdi::RemoveObject(dc, gdi::Kind::DrawingContext); }

// A font whose lfWeight is FW_DONTCARE also gives 0, so 0 alone does not prove that the handle is
// no font.
int FontWeight(HFONT font) {
  auto found = gdi::FindObject(font, gdi::Kind::Font);
  return found ? static_cast<int>(found->font.lfWeight) : 0;
}

}  // namespace platform

extern "C" COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
  auto previous = platform::gdi::ExchangeBackground(dc, color);
  if (!previous) {
    SetLastError(ERROR_INVALID_HANDLE);
    // CLR_INVALID lies outside what RGB() can produce, whereas 0 is black and a valid previous
    // colour.
    return CLR_INVALID;
  }
  return *previous;
}

extern "C" COLORREF WINAPI GetBkColor(HDC dc) {
  auto found = platform::gdi::FindObject(dc, platform::gdi::Kind::DrawingContext);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return CLR_INVALID;
  }
  return found->background;
}
