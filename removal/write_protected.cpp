// SPDX-License-Identifier: MIT
// The write-protected file prompt. Its template holds no text: the title, the question and the
// four button labels all come from the message table.
#include "removal/write_protected.h"

#include "common/memory.h"
#include "shell/globals.h"
#include "shell/messages.h"

INT_PTR DialogCtlColor(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<INT_PTR>(FaceBrush);
    default: return 0;
  }
}

void ApplyDialogFont(HWND dialog) {
  if (DialogFont == nullptr) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    if (font != nullptr) {
      LOGFONTA description = {};
      if (GetObjectA(font, sizeof description, &description) != 0) {
        description.lfWeight = FW_NORMAL;
        DialogFont = CreateFontIndirectA(&description);
      }
    }
  }
  if (DialogFont == nullptr) return;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont), FALSE);
}

INT_PTR CALLBACK WriteProtectedDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      ApplyDialogFont(dialog);
      SetWindowTextA(dialog, GetMessageText(0, MSG_CAPTION));
      SetDlgItemTextA(dialog, IDC_MESSAGE, reinterpret_cast<const char*>(lParam));
      SetDlgItemTextA(dialog, IDYES, GetMessageText(0, MSG_BTN_YES));
      SetDlgItemTextA(dialog, IDNO, GetMessageText(0, MSG_BTN_NO));
      SetDlgItemTextA(dialog, IDC_YESALL, GetMessageText(0, MSG_BTN_YES_ALL));
      SetDlgItemTextA(dialog, IDC_NOALL, GetMessageText(0, MSG_BTN_NO_ALL));
      return TRUE;
    case WM_COMMAND: EndDialog(dialog, LOWORD(wParam)); return TRUE;
    default: return DialogCtlColor(dialog, message, wParam, lParam);
  }
}

int AskWriteProtected(const char* path) {
  char* buffer = nullptr;
  if (!AllocZeroed(MESSAGE_BUFFER_SIZE, &buffer)) return IDNO;
  FormatMessageText(buffer, MSG_ASK_READONLY, path);
  INT_PTR result = DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_WRITEPROTECTED), MainWindow, WriteProtectedDlgProc,
                                   reinterpret_cast<LPARAM>(buffer));
  int answer = result == -1 ? IDNO : static_cast<int>(result);
  FreeAndClear(&buffer);
  return answer;
}
