// SPDX-License-Identifier: MIT
// Reading a plain dialog template (DLGTEMPLATE, not the extended form) from memory: the
// dialog's header, its optional font, and its items, each DWORD-aligned. Every read is checked
// against the template's size, so a damaged template is refused, never overrun.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "windows.h"

namespace platform::user32 {

// A name-or-ordinal field: a text, or 0xFFFF followed by a number.
struct NameOrOrdinal {
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::string text;  // ANSI of the machine's code page
};

struct DialogItemTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  NameOrOrdinal windowClass;  // 0x0080 button, 0x0081 edit, 0x0082 static, ...
  NameOrOrdinal title;
  std::vector<unsigned char> creationData;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal windowClass;  // empty text: the platform's dialog class
  std::string title;
  bool hasFont = false;  // DS_SETFONT
  WORD pointSize = 0;
  std::string face;
  std::vector<DialogItemTemplate> items;
};

// False when the template is cut short, is the extended form, or is otherwise malformed.
bool ParseDialogTemplate(const void* data, size_t size, unsigned codepage, DialogTemplate* out);

}  // namespace platform::user32
