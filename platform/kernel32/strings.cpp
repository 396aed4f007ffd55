// SPDX-License-Identifier: MIT
// The lstr* string calls on NUL-terminated ANSI text. A null pointer does not crash them: the
// copy and the append give null, the length 0, and the comparison orders null first.
#include "platform/core/codepage.h"
#include "platform/core/machine.h"
#include "windows.h"

namespace {

// Folds only A-Z onto a-z, so that bytes of other code pages compare as they stand and
// punctuation between 'Z' and 'a' sorts before the letters, as the system's ordering puts it.
unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

extern "C" LPSTR WINAPI lstrcpyA(LPSTR to, LPCSTR from) {
  if (to == nullptr || from == nullptr) return nullptr;
  char* out = to;
  while ((*out++ = *from++) != 0) {}
  return to;
}

extern "C" LPSTR WINAPI lstrcatA(LPSTR to, LPCSTR from) {
  if (to == nullptr || from == nullptr) return nullptr;
  char* end = to;
  while (*end != 0) ++end;
  lstrcpyA(end, from);
  return to;
}

extern "C" int WINAPI lstrlenA(LPCSTR text) {
  if (text == nullptr) return 0;
  const char* end = text;
  while (*end != 0) ++end;
  return static_cast<int>(end - text);
}

extern "C" int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
  if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    unsigned char cx = Fold(*x);
    unsigned char cy = Fold(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}

// Whether the byte starts a two-byte character of the code page; CP_ACP is the machine's.
extern "C" BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
  if (codePage == CP_ACP) {
    const platform::MachineConfig* m = platform::CurrentMachine();
    codePage = m ? m->codepage : 1252;
  }
  return platform::IsLeadByte(codePage, testChar) ? TRUE : FALSE;
}
