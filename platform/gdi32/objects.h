// SPDX-License-Identifier: MIT
// The GDI object table of a process: brushes, fonts and drawing contexts under one set of handle
// values. A live handle value is never handed out twice; stock objects have fixed handles and
// stay usable whatever is done to them.
#pragma once

#include <cstdint>
#include <optional>

#include "windows.h"

namespace platform::gdi {

enum class Kind { Brush, Font, DrawingContext };

struct GdiObject {
  Kind kind = Kind::Brush;
  bool stock = false;
  LOGBRUSH brush{};         // Kind::Brush
  LOGFONTA font{};          // Kind::Font
  COLORREF background = 0;  // Kind::DrawingContext
};

// The fixed handle of stock object `index` (whether or not that index names one).
void* StockHandle(int index);
// Adds an object and returns its new handle value.
void* AddObject(const GdiObject& object);
// A copy of the object behind `handle`, if it is a live handle of that kind (any kind when
// `kind` is empty). Stock objects are found too.
std::optional<GdiObject> FindObject(const void* handle, std::optional<Kind> kind = std::nullopt);
// Replaces the background colour of a live drawing context; returns the previous one.
std::optional<COLORREF> ExchangeBackground(const void* handle, COLORREF color);
// Removes a live object that is not stock. False when there is no such object.
bool RemoveObject(const void* handle, Kind kind);

}  // namespace platform::gdi
