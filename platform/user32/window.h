// SPDX-License-Identifier: MIT
// The stand-in's windows: the table of window classes and live windows behind the HWND and
// ATOM handles that user32 hands out. One thread does everything, so the tables are plain
// process-wide state; a window procedure may re-enter any function while it runs.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace platform::user32 {

struct DialogState;  // dialog.cpp: what a running modal dialog keeps

struct Window {
  HWND handle = nullptr;
  WNDPROC proc = nullptr;
  std::string className;  // as registered
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;       // the parent of a child window
  HWND owner = nullptr;        // the owner of a top-level window
  std::vector<HWND> children;  // in creation order, which is also the tab order of a dialog
  int id = 0;                  // control identifier of a child window
  HFONT font = nullptr;
  HINSTANCE instance = nullptr;
  bool destroying = false;
  DialogState* dialog = nullptr;  // set while the window is a running dialog
};

// The live window of a handle, or null (the handle is unknown or already destroyed).
Window* FindWindowRecord(HWND handle);
// Live top-level windows, in creation order.
std::vector<HWND> TopLevelWindows();
// The window procedures of the platform's own classes (BUTTON, STATIC, the dialog class).
LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The name of the dialog class, as the platform spells it.
inline constexpr const char* kDialogClass = "#32770";

// Button styles: the kind of button in the low four bits.
inline bool IsPushButton(const Window& w) {
  DWORD kind = w.style & BS_TYPEMASK;
  return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}
// Case-insensitive comparison of A-Z, as class names are compared.
bool SameName(const std::string& a, const std::string& b);

}  // namespace platform::user32
