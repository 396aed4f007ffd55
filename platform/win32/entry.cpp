// SPDX-License-Identifier: MIT
// The entry of a program on real Windows, in place of the C runtime's: hands WinMain the module,
// the command line after the program's own name, and the show state the program was started
// with, and ends the process with WinMain's result.
#include "platform/win32/command_tail.h"
#include "windows.h"

// Windows calls the entry with the stack aligned to four bytes only.
extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup(void) {
  STARTUPINFOA startup;
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
  int result = WinMain(GetModuleHandleA(NULL), NULL, CommandTail(GetCommandLineA()), show);
  ExitProcess((UINT)result);
}
