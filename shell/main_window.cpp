// SPDX-License-Identifier: MIT
// The hidden main window: it is never shown and exists only to own the message boxes and the
// write-protected prompt.
#include "shell/globals.h"
#include "shell/messages.h"
#include "shell/shell.h"

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

ATOM RegisterMainClass() {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = AppInstance;
  wc.hIcon = LoadIconA(AppInstance, MAKEINTRESOURCEA(IDI_MAIN));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = MAIN_CLASS_NAME;
  return RegisterClassA(&wc);
}

int CreateMainWindow() {
  MainWindow =
      CreateWindowExA(0, MAIN_CLASS_NAME, GetMessageText(0, MSG_CAPTION), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, AppInstance, nullptr);
  return MainWindow != nullptr ? 1 : 0;
}

void CloseMainWindow() {
  DestroyWindow(MainWindow);
  // Ends on the quit message; -1 (no message could be retrieved) ends it too rather than
  // spinning on an error.
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
}
