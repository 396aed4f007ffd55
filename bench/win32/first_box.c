// SPDX-License-Identifier: MIT
/* FIRSTBOX.EXE: the limit of the start to the first box on Wine. A trivial Win32 program that
   shows one message box, of the style of the uninstaller's confirmation (OK and Cancel, the
   information icon), and exits. */
#include <windows.h>

int main(void) {
  MessageBoxA(NULL, "Remove Small?", "Small", MB_OKCANCEL | MB_ICONINFORMATION);
  return 0;
}
