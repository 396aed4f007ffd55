// SPDX-License-Identifier: MIT
// The fidelity probe's user32 cases: the window class and hidden window, the message queue,
// message boxes that cannot be shown, dialogs from a template in memory, system colours and
// wsprintfA.
#include "probe.h"

namespace probe {

// user32: window class, hidden window, messages

static LRESULT CALLBACK ProbeWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 1) return (LRESULT)(wp + 100);
  return DefWindowProcA(w, m, wp, lp);
}

void WindowCases() {
  // An unregistered class is ERROR_CANNOT_FIND_WND_CLASS, a destroyed window
  // ERROR_INVALID_WINDOW_HANDLE; a class with a window left is ERROR_CLASS_HAS_WINDOWS.
  Documented("nt,95",
             R"(register=atom/- again=0/1410 create=hwnd/- visible=0 bad-class=NULL/1407 send=105 text="New title"/9 )"
             "unregister-with-window=0/1412 destroy=1/- is=0 again=0/1400 unregister=0/1412 unregister-again=0/1412");
  DWORD err;
  WNDCLASSA wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = ProbeWindowProc;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = "TidalixProbeClass";
  wc.hbrBackground = (HBRUSH)(ULONG_PTR)(COLOR_BTNFACE + 1);
  ATOM a;
  CALL(a, RegisterClassA(&wc));
  Add("register=%s/%s", a ? "atom" : "0", OnFail(!a, err));
  CALL(a, RegisterClassA(&wc));
  Add(" again=%s/%s", a ? "atom" : "0", ErrorText(err));
  HWND w;
  CALL(w, CreateWindowExA(0, "TidalixProbeClass", "Probe", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 100, 100, NULL, NULL,
                          GetModuleHandleA(NULL), NULL));
  Add(" create=%s/%s visible=%d", w ? "hwnd" : "NULL", OnFail(!w, err), IsWindowVisible(w));
  CALL(w, CreateWindowExA(0, "NoSuchProbeClass", "x", 0, 0, 0, 10, 10, NULL, NULL, GetModuleHandleA(NULL), NULL));
  Add(" bad-class=%s/%s", w ? "hwnd" : "NULL", ErrorText(err));
  w = CreateWindowExA(0, "TidalixProbeClass", "Probe", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 100, 100, NULL, NULL,
                      GetModuleHandleA(NULL), NULL);
  LRESULT r = SendMessageA(w, WM_USER + 1, 5, 0);
  Add(" send=%ld", (long)r);
  SendMessageA(w, WM_SETTEXT, 0, (LPARAM) "New title");
  char t[32];
  int n = GetWindowTextA(w, t, sizeof t);
  Add(" text=%s/%d", Shown(t), n);
  BOOL ok;
  CALL(ok, UnregisterClassA("TidalixProbeClass", GetModuleHandleA(NULL)));
  Add(" unregister-with-window=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, DestroyWindow(w));
  Add(" destroy=%d/%s is=%d", ok, OnFail(!ok, err), IsWindow(w));
  CALL(ok, DestroyWindow(w));
  Add(" again=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, UnregisterClassA("TidalixProbeClass", GetModuleHandleA(NULL)));
  Add(" unregister=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, UnregisterClassA("TidalixProbeClass", GetModuleHandleA(NULL)));
  Add(" unregister-again=%d/%s", ok, OnFail(!ok, err));
}

void MessageQueue() {
  DWORD err;
  BOOL ok;
  MSG m;
  PostMessageA(NULL, WM_USER + 7, 1, 2);
  PostQuitMessage(42);
  CALL(ok, GetMessageA(&m, NULL, 0, 0));
  Add("first=%d/%s msg=0x%x wp=%lu", ok, OnFail(ok == -1, err), m.message, (unsigned long)m.wParam);
  CALL(ok, GetMessageA(&m, NULL, 0, 0));
  Add(" quit=%d/%s msg=0x%x wp=%lu", ok, OnFail(ok == -1, err), m.message, (unsigned long)m.wParam);
  CALL(ok, GetMessageA(&m, (HWND)(ULONG_PTR)0x4321, 0, 0));
  Add(" bad-window=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, PostMessageA((HWND)(ULONG_PTR)0x4321, WM_USER, 0, 0));
  Add(" post-bad=%d/%s", ok, OnFail(!ok, err));
  LRESULT r;
  CALL(r, SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0));
  Add(" broadcast=%ld/%s", (long)r, ErrorText(err));
}

void MessageBoxFailures() {
  // A message box that cannot be made returns 0.
  Documented("nt,95", "bad-owner=0/1400");
  DWORD err;
  int r;
  CALL(r, MessageBoxA((HWND)(ULONG_PTR)0x4321, "text", "caption", MB_OK));
  Add("bad-owner=%d/%s", r, ErrorText(err));
}

// A dialog that looks at itself in WM_INITDIALOG and ends there: no one needs to answer it.
struct DialogSeen {
  LPARAM param;
  int children[8];
  int childCount;
  bool gotFont;
  LONG weight;
  LONG height;
  char face[LF_FACESIZE];
  int objectSize;
  char title[64];
  char item[64];
  UINT itemLength;
  int focusId;
};

static DialogSeen g_seen;

static INT_PTR CALLBACK ProbeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    g_seen.param = lParam;
    for (HWND c = GetWindow(dialog, GW_CHILD); c != NULL && g_seen.childCount < 8; c = GetWindow(c, GW_HWNDNEXT))
      g_seen.children[g_seen.childCount++] = GetDlgCtrlID(c);
    HFONT font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    g_seen.gotFont = font != NULL;
    LOGFONTA lf;
    memset(&lf, 0, sizeof lf);
    g_seen.objectSize = font ? GetObjectA(font, sizeof lf, &lf) : 0;
    g_seen.weight = lf.lfWeight;
    g_seen.height = lf.lfHeight;
    memcpy(g_seen.face, lf.lfFaceName, LF_FACESIZE);
    SetWindowTextA(dialog, "Probe title");
    GetWindowTextA(dialog, g_seen.title, sizeof g_seen.title);
    SetDlgItemTextA(dialog, 1000, "Question text");
    g_seen.itemLength = GetDlgItemTextA(dialog, 1000, g_seen.item, sizeof g_seen.item);
    EndDialog(dialog, 4711);
    return TRUE;
  }
  return FALSE;
}

// The write-protected prompt's layout, as a template in memory.
struct ProbeTemplate {
  WORD data[512];
  size_t n;
  void Word(WORD w) { data[n++] = w; }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const char* t) {
    do Word((WORD)(unsigned char)*t);
    while (*t++);
  }
  void Align() {
    if (n % 2) Word(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls) {
    Align();
    Dword(style);
    Dword(0);
    Word((WORD)x);
    Word((WORD)y);
    Word((WORD)cx);
    Word((WORD)cy);
    Word(id);
    Word(0xFFFF);
    Word(cls);
    Word(0);  // empty text
    Word(0);  // no creation data
  }
};

void DialogCases() {
  // A 4.0 program's dialog font is not bold (FW_NORMAL).
  Documented("nt,95",
             R"(result=4711/- param=0x5150 children=6,1001,1000,7,1002 font=1 size=60 weight=400 face="MS Sans Serif" )"
             R"(title="Probe title" item="Question text"/13 bad-owner=-1/1400 no-resource=-1/1812)");
  ProbeTemplate t;
  memset(&t, 0, sizeof t);
  t.Dword(0x80C800C0);
  t.Dword(0);
  t.Word(5);
  t.Word(0);
  t.Word(0);
  t.Word(257);
  t.Word(73);
  t.Word(0);  // no menu
  t.Word(0);  // default class
  t.Word(0);  // empty title
  t.Word(8);
  t.Text("MS Sans Serif");
  t.Item(0x50010001, 20, 52, 50, 14, 6, 0x0080);
  t.Item(0x50010000, 75, 52, 50, 14, 1001, 0x0080);
  t.Item(0x50020000, 7, 7, 243, 36, 1000, 0x0082);
  t.Item(0x50010000, 130, 52, 50, 14, 7, 0x0080);
  t.Item(0x50010000, 186, 52, 50, 14, 1002, 0x0080);
  memset(&g_seen, 0, sizeof g_seen);
  DWORD err;
  INT_PTR r;
  CALL(r, DialogBoxIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)t.data, NULL, ProbeDialogProc, 0x5150));
  Add("result=%ld/%s param=0x%lx children=", (long)r, OnFail(r == -1, err), (unsigned long)g_seen.param);
  for (int i = 0; i < g_seen.childCount; ++i) Add("%s%d", i ? "," : "", g_seen.children[i]);
  Add(" font=%d size=%d weight=%ld face=%s title=%s item=%s/%u", g_seen.gotFont, g_seen.objectSize, (long)g_seen.weight,
      Shown(g_seen.face), Shown(g_seen.title), Shown(g_seen.item), g_seen.itemLength);
  CALL(r, DialogBoxIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)t.data, (HWND)(ULONG_PTR)0x4321,
                                  ProbeDialogProc, 0));
  Add(" bad-owner=%ld/%s", (long)r, ErrorText(err));
  CALL(r, DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(4242), NULL, ProbeDialogProc, 0));
  Add(" no-resource=%ld/%s", (long)r, ErrorText(err));
}

void SysColorAndWsprintf() {
  // wsprintfA writes at most 1024 bytes, the terminating zero included.
  Documented("nt,95", R"(btnface-valid=1 format="text|-12|4000000000|beef|BEEF|7|Z|   42|ab  |%|007"/50 limit=1023)");
  Add("btnface-valid=%d", GetSysColor(COLOR_BTNFACE) != CLR_INVALID);
  char b[1100];
  int n = wsprintfA(b, "%s|%d|%u|%x|%X|%lu|%c|%5d|%-4s|%%|%03d", "text", -12, 4000000000u, 0xbeef, 0xbeef,
                    (unsigned long)7, 'Z', 42, "ab", 7);
  Add(" format=%s/%d", Shown(b), n);
  char big[1500];
  memset(big, 'a', sizeof big - 1);
  big[sizeof big - 1] = 0;
  n = wsprintfA(b, "%s", big);
  Add(" limit=%d", n);
}

}  // namespace probe
