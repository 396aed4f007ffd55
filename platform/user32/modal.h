// SPDX-License-Identifier: MIT
// What message boxes and dialogs share while they are up: the owner disabled for as long as
// the box lives, and texts of the machine's code page shown as UTF-8.
#pragma once

#include <string>

#include "windows.h"

namespace platform::user32 {

// Disables an enabled owner for its lifetime and enables it again at the end; an owner that
// was disabled already is left as it was.
class OwnerDisabled {
 public:
  explicit OwnerDisabled(HWND owner);
  ~OwnerDisabled();
  OwnerDisabled(const OwnerDisabled&) = delete;
  OwnerDisabled& operator=(const OwnerDisabled&) = delete;

 private:
  HWND owner_ = nullptr;
};

// ANSI text of the machine's code page (1252 outside a machine) as UTF-8.
std::string ShownText(const std::string& ansi);

}  // namespace platform::user32
