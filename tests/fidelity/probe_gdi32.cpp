// SPDX-License-Identifier: MIT
// The fidelity probe's gdi32 cases: stock and solid brushes and fonts as GetObjectA gives them
// back, and the font resources an installer adds and removes.
#include "probe.h"

namespace probe {

// gdi32

void GdiCases() {
  DWORD err;
  HGDIOBJ stock;
  CALL(stock, GetStockObject(LTGRAY_BRUSH));
  LOGBRUSH lb;
  memset(&lb, 0, sizeof lb);
  // GetObjectA returns the number of bytes it wrote, so n equal to sizeof lb shows that the handle
  // really describes a LOGBRUSH; zero would mean a failed call.
  int n = GetObjectA(stock, sizeof lb, &lb);
  Add("ltgray=%s/%s object-is-logbrush=%d style=%u color=0x%06lx", stock ? "brush" : "NULL", ErrorText(err),
      n == (int)sizeof lb, lb.lbStyle, (unsigned long)lb.lbColor);
  HBRUSH solid;
  // A COLORREF keeps red in the lowest byte, so RGB(1, 2, 3) should read back as 0x030201; three
  // different values make a swapped channel visible.
  CALL(solid, CreateSolidBrush(RGB(1, 2, 3)));
  n = GetObjectA(solid, sizeof lb, &lb);
  Add(" solid=%s object-is-logbrush=%d color=0x%06lx", solid ? "brush" : "NULL", n == (int)sizeof lb,
      (unsigned long)lb.lbColor);
  BOOL ok;
  CALL(ok, DeleteObject(solid));
  Add(" delete=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, DeleteObject(stock));
  Add(" delete-stock=%d", ok);
  LOGFONTA lf;
  memset(&lf, 0, sizeof lf);
  // A negative height asks for the character height rather than the cell height, and the sign has
  // to survive the way through CreateFontIndirectA and back.
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  lstrcpyA(lf.lfFaceName, "MS Sans Serif");
  HFONT font;
  CALL(font, CreateFontIndirectA(&lf));
  LOGFONTA back;
  memset(&back, 0, sizeof back);
  n = GetObjectA(font, sizeof back, &back);
  Add(" font=%s object=%d weight=%ld height=%ld face=%s", font ? "font" : "NULL", n, (long)back.lfWeight,
      (long)back.lfHeight, Shown(back.lfFaceName));
  // With no buffer GetObjectA only reports the size it would need, here that of the font's
  // LOGFONTA.
  n = GetObjectA(font, 0, NULL);
  Add(" size-only=%d", n);
  DeleteObject(font);
  HGDIOBJ sys = GetStockObject(SYSTEM_FONT);
  n = GetObjectA(sys, sizeof back, &back);
  Add(" system-font=%s object=%d", sys ? "font" : "NULL", n);
}

void FontResources() {
  DWORD err;
  int added;
  CALL(added, AddFontResourceA(W("none.ttf")));
  Add("add-missing=%d/%s", added, ErrorText(err));
  BOOL ok;
  CALL(ok, RemoveFontResourceA(W("none.ttf")));
  Add(" remove-missing=%d/%s", ok, OnFail(!ok, err));
  // A file that exists but holds no font separates a refusal of the content from the missing file
  // above.
  WriteWhole(W("text.ttf"), "this is no font");
  CALL(added, AddFontResourceA(W("text.ttf")));
  Add(" add-text=%d", added);
  CALL(ok, RemoveFontResourceA(W("text.ttf")));
  Add(" remove-not-loaded=%d", ok);
  CALL(ok, DeleteFileA(W("text.ttf")));
  Add(" delete=%d/%s", ok, OnFail(!ok, err));
  // A real font beside the probe (the sample product's, which the comparer puts there).
  char font[MAX_PATH];
  if (snprintf(font, sizeof font, "%sSAMPLE.TTF", g_folder) >= (int)sizeof font) return;
  if (!Exists(font)) {
    Add(" no-sample-font");
    return;
  }
  CALL(added, AddFontResourceA(font));
  Add(" add-font=%d", added);
  CALL(ok, RemoveFontResourceA(font));
  Add(" remove-font=%d", ok);
  // The first removal balances the one AddFontResourceA, so this second one should find nothing
  // left to remove.
  CALL(ok, RemoveFontResourceA(font));
  Add(" remove-again=%d", ok);
}

}  // namespace probe
