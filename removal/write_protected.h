// SPDX-License-Identifier: MIT
// The write-protected file prompt: Yes, Yes to all, No and No to all, in the block's language.
#pragma once

#include "res/resource.h"  // IDD_WRITEPROTECTED and its controls
#include "windows.h"

// Shows the prompt for `path`, owned by MainWindow. Returns IDYES, IDNO, IDC_YESALL, IDC_NOALL
// or IDCANCEL (Esc, close box); IDNO when no buffer is available or the dialog cannot be made.
int AskWriteProtected(const char* path);

INT_PTR CALLBACK WriteProtectedDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Gives every control of the dialog DialogFont, made on first use as a normal-weight copy of the
// dialog's own font.
void ApplyDialogFont(HWND dialog);
// FaceBrush for the message box, button, dialog and static colour messages, with the
// button-face background colour set on the device context; 0 for any other message.
INT_PTR DialogCtlColor(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
