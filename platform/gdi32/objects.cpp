// SPDX-License-Identifier: MIT
// The GDI object table and the Win32 functions that create, describe and delete brushes and
// fonts: GetStockObject, CreateSolidBrush, CreateFontIndirectA, GetObjectA, DeleteObject.
#include "platform/gdi32/objects.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/core/hostcalls.h"

namespace platform::gdi {
namespace {

// Stock handles sit in a small range of their own, far below the created objects, so that the
// two can never meet.
constexpr uintptr_t kStockBase = 0x0100;
// Created objects start here, while stock handles are 0x0100 plus a small index; DEFAULT_GUI_FONT,
// index 17, gets 0x0111. Neither range starts at zero, so a null handle is not in use.
constexpr uintptr_t kFirstHandle = 0x10000;
// The first created objects get 0x10000, 0x10004, 0x10008 and so on.
constexpr uintptr_t kHandleStep = 4;

// The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the face name
// stays terminated even when it is cut.
LOGFONTA MakeFont(LONG height, LONG weight, BYTE charset, BYTE pitch, const char* face) {
  LOGFONTA f{};
  f.lfHeight = height;
  f.lfWeight = weight;
  f.lfCharSet = charset;
  f.lfPitchAndFamily = pitch;
  std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
  return f;
}

// Holds the objects of the process by handle value. Lookups, additions, changes and removals all
// take lock, which guards both the map and next. The constructor enters the stock objects, so they
// are there before the first caller can look anything up.
struct Table {
  std::mutex lock;
  std::map<uintptr_t, GdiObject> objects;
  uintptr_t next = kFirstHandle;

  Table() {
    // The key must be built just as StockHandle builds it, or GetStockObject would not find the
    // entry. The stock flag is what later keeps DeleteObject and RemoveObject from erasing it.
    auto brush = [&](int index, UINT style, COLORREF color) {
      GdiObject o;
      o.kind = Kind::Brush;
      o.stock = true;
      o.brush = LOGBRUSH{style, color, 0};
      objects[kStockBase + index] = o;
    };
    brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
    brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
    brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
    brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
    brush(NULL_BRUSH, BS_NULL, 0);
    auto font = [&](int index, const LOGFONTA& f) {
      GdiObject o;
      o.kind = Kind::Font;
      o.stock = true;
      o.font = f;
      objects[kStockBase + index] = o;
    };
    font(OEM_FIXED_FONT, MakeFont(12, FW_NORMAL, OEM_CHARSET, 0x31, "Terminal"));
    font(ANSI_FIXED_FONT, MakeFont(12, FW_NORMAL, ANSI_CHARSET, 0x31, "Courier"));
    font(ANSI_VAR_FONT, MakeFont(12, FW_NORMAL, ANSI_CHARSET, 0x22, "MS Sans Serif"));
    font(SYSTEM_FONT, MakeFont(16, FW_BOLD, ANSI_CHARSET, 0x22, "System"));
    font(DEVICE_DEFAULT_FONT, MakeFont(16, FW_BOLD, ANSI_CHARSET, 0x22, "System"));
    font(SYSTEM_FIXED_FONT, MakeFont(16, FW_NORMAL, ANSI_CHARSET, 0x31, "Fixedsys"));
    font(DEFAULT_GUI_FONT, MakeFont(-11, FW_NORMAL, DEFAULT_CHARSET, 0, "MS Shell Dlg"));
  }
};

// The table is made on first use, and C++ guarantees that this happens once even if several
// threads arrive together.
Table& Objects() {
  static Table* table = new Table;  // lives for the whole process, also past static destruction
  return *table;
}

}  // namespace

// Pure arithmetic without a look at the table, so the result may name no object; GetStockObject
// checks that before it hands the value out.
void* StockHandle(int index) { return reinterpret_cast<void*>(kStockBase + static_cast<uintptr_t>(index)); }

void* AddObject(const GdiObject& object) {
  Table& t = Objects();
  std::lock_guard guard(t.lock);
  uintptr_t handle = t.next;
  // next moves only forward and a removal does not turn it back, so a new object does not take
  // over the value of one just deleted.
  t.next += kHandleStep;
  t.objects[handle] = object;
  return reinterpret_cast<void*>(handle);
}

// The copy is made while the lock is held, so the caller can go on reading it even if another
// thread deletes the object. Changes to the copy do not reach the table.
std::optional<GdiObject> FindObject(const void* handle, std::optional<Kind> kind) {
  Table& t = Objects();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end() || (kind && it->second.kind != *kind)) return std::nullopt;
  return it->second;
}

// Reading the old colour and storing the new one happen under one lock, so two threads that set
// colours at once cannot both get the same previous value. This could not be done through
// FindObject, which returns a copy.
std::optional<COLORREF> ExchangeBackground(const void* handle, COLORREF color) {
  Table& t = Objects();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end() || it->second.kind != Kind::DrawingContext) return std::nullopt;
  COLORREF previous = it->second.background;
  it->second.background = color;
  return previous;
}

bool RemoveObject(const void* handle, Kind kind) {
  Table& t = Objects();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  // The kind has to match, so a caller that means to remove one sort of object cannot erase
  // another with a wrong handle.
  if (it == t.objects.end() || it->second.kind != kind || it->second.stock) return false;
  t.objects.erase(it);
  return true;
}

}  // namespace platform::gdi

using platform::gdi::GdiObject;
using platform::gdi::Kind;

extern "C" HGDIOBJ WINAPI GetStockObject(int index) {
  // Pens and palettes are not kept here: nothing that runs on the stand-in draws lines.
  if (index < 0) return nullptr;
  // The stock indexes have gaps: index 6, a pen, gives 0x0106, which has no entry, so the result
  // is null.
  void* handle = platform::gdi::StockHandle(index);
  if (!platform::gdi::FindObject(handle)) return nullptr;
  return handle;
}

// The host check comes before the table is touched, so a refused call adds nothing and uses up no
// handle.
extern "C" HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  if (platform::HostCallFails(platform::HC_BRUSH)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  GdiObject o;
  o.kind = Kind::Brush;
  o.brush = LOGBRUSH{BS_SOLID, color, 0};
  return static_cast<HBRUSH>(platform::gdi::AddObject(o));
}

extern "C" HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font) {
  // A null description is turned away before the host check and before it is read.
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (platform::HostCallFails(platform::HC_FONT)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  GdiObject o;
  o.kind = Kind::Font;
  o.font = *font;
  o.font.lfFaceName[LF_FACESIZE - 1] = 0;  // a face name that fills the field is cut, not run past
  return static_cast<HFONT>(platform::gdi::AddObject(o));
}

// Works on the copy that FindObject returned; data points into found, which therefore has to live
// until the memcpy. Drawing contexts share the handle table but have no description here, so they
// are refused like unknown handles.
extern "C" int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  auto found = platform::gdi::FindObject(object);
  if (!found || found->kind == Kind::DrawingContext) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const void* data =
      found->kind == Kind::Brush ? static_cast<const void*>(&found->brush) : static_cast<const void*>(&found->font);
  int needed = found->kind == Kind::Brush ? static_cast<int>(sizeof(LOGBRUSH)) : static_cast<int>(sizeof(LOGFONTA));
  if (buffer == nullptr) return needed;  // the size the caller has to provide
  // A description is copied whole or not at all: for a font of 60 bytes, a size of 59 gives 0 and
  // leaves the buffer untouched.
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, data, static_cast<size_t>(needed));
  return needed;
}

extern "C" BOOL WINAPI DeleteObject(HGDIOBJ object) {
  auto found = platform::gdi::FindObject(object);
  // Drawing contexts are refused here although they are in the same table, so a live one stays
  // usable after the call.
  if (!found || found->kind == Kind::DrawingContext) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (found->stock) return TRUE;  // stock objects are never really deleted
  // The lock was released after the lookup, so RemoveObject checks again. If two threads delete
  // the same handle, one of them gets TRUE and the other FALSE.
  return platform::gdi::RemoveObject(object, found->kind) ? TRUE : FALSE;
}
