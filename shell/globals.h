// SPDX-License-Identifier: MIT
// The program's process-wide state, set up by the start-up sequence and read by every pass.
#pragma once

#include "windows.h"

extern HINSTANCE AppInstance;  // the module instance handed to WinMain
extern int IsNT;               // 1 on Windows NT
extern int SilentMode;         // 1 when the X switch was given
extern int UnattendedMode;     // 1 when the S switch was given: no box at all
extern HWND MainWindow;        // hidden owner of every box and dialog; null until created
extern HBRUSH FaceBrush;       // button-face brush of the write-protected prompt
extern HFONT DialogFont;       // the prompt's normal-weight font; null until the first prompt
