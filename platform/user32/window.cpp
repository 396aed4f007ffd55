// SPDX-License-Identifier: MIT
// Window classes and windows: registration, creation and destruction, the window tree
// (parent, owner, children in creation order), enabled and visible state, texts, fonts and the
// default window procedure.
#include "platform/user32/window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/core/hostcalls.h"

namespace platform::user32 {
namespace {

// Keeps the records behind window handles and carries windows through their life by messages.
// CreateWindowExA finds a class, stores a record in g_windows and sends the creation messages;
// DestroyWindow marks the tree, announces the end from the top down and frees from the bottom up.
// Records name each other by handle, because a message may run a procedure that destroys windows:
// after a send, a Window pointer has to be looked up again before use. Texts are read and set by
// messages too, with DefWindowProcA doing the work unless a procedure steps in.
struct ClassRecord {
  std::string name;
  WNDCLASSA wc{};
  ATOM atom = 0;
};

// Classes the program registered, then the platform's own, looked up in that order.
std::vector<ClassRecord>& AppClasses() {
  static std::vector<ClassRecord> classes;
  return classes;
}

const std::vector<ClassRecord>& SystemClasses() {
  // Built on first use and constant afterwards, so pointers FindClass returns into this list stay
  // good.
  static const std::vector<ClassRecord> classes = [] {
    std::vector<ClassRecord> c;
    auto add = [&c](const char* name, WNDPROC proc, ATOM atom) {
      ClassRecord r;
      r.name = name;
      r.wc.lpfnWndProc = proc;
      r.atom = atom;
      c.push_back(r);
    };
    add("BUTTON", ButtonProc, 0x0080);
    add("STATIC", StaticProc, 0x0082);
    add(kDialogClass, DialogClassProc, 0x8002);
    return c;
  }();
  return classes;
}

// Starts above the fixed atoms of SystemClasses, so the two can't collide. It is 16 bits wide:
// after 0xFFFF it wraps to 0, which RegisterClassA takes as the sign that none are left.
ATOM g_nextAtom = 0xC000;
// Only grows, so the handle of a destroyed window finds no record instead of naming a newer
// window.
uintptr_t g_nextHandle = 0x10010;
// Owns the records. Each sits in its own allocation, so a Window pointer survives other windows
// coming and going, until its own entry is erased.
std::map<uintptr_t, std::unique_ptr<Window>> g_windows;
// Null when no window has the focus. FreeTree and EnableWindow clear it, so it doesn't stay on a
// freed or disabled window.
HWND g_focus = nullptr;

uintptr_t Key(HWND h) { return reinterpret_cast<uintptr_t>(h); }

// Finds a class by name or by an atom passed in the pointer's place. A program's class hides a
// platform class of the same name. The result may point into AppClasses, so it is good only until
// a class is registered or unregistered.
const ClassRecord* FindClass(LPCSTR name) {
  if (name == nullptr) return nullptr;
  auto matches = [name](const ClassRecord& r) {
    // Tested first, because an atom is a small number and not an address that SameName could read.
    if (IS_INTRESOURCE(name)) return r.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return SameName(r.name, name);
  };
  for (const ClassRecord& r : AppClasses())
    if (matches(r)) return &r;
  for (const ClassRecord& r : SystemClasses())
    if (matches(r)) return &r;
  return nullptr;
}

// For calls that must report a bad handle; FindWindowRecord is the same lookup without touching
// the last error.
Window* Live(HWND h) {
  Window* w = FindWindowRecord(h);
  if (w == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Gives the parent's own list of children, or fills the caller's vector with the top-level windows
// and returns that. The caller's vector must therefore outlive the use of the result.
std::vector<HWND>* SiblingList(Window* w, std::vector<HWND>* topLevel) {
  if (w->parent != nullptr) {
    Window* p = FindWindowRecord(w->parent);
    if (p != nullptr) return &p->children;
  }
  *topLevel = TopLevelWindows();
  return topLevel;
}

// Tells a window before its children. The record is looked up again after the message, since the
// procedure may have removed it.
void SendDestroy(HWND h) {
  if (FindWindowRecord(h) == nullptr) return;
  SendMessageA(h, WM_DESTROY, 0, 0);
  Window* w = FindWindowRecord(h);
  if (w == nullptr) return;
  // A copy, because procedures run in the loop may change the window's list.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) SendDestroy(c);
}

// Frees the children before the window itself, so WM_NCDESTROY arrives from the bottom up.
void FreeTree(HWND h) {
  Window* w = FindWindowRecord(h);
  if (w == nullptr) return;
  // The copy is needed: each child takes itself out of this window's list as it is freed.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) FreeTree(c);
  SendMessageA(h, WM_NCDESTROY, 0, 0);
  w = FindWindowRecord(h);
  if (w == nullptr) return;
  // A top-level window has a null parent, which finds no record, so there is no list to leave.
  if (Window* p = FindWindowRecord(w->parent)) {
    auto& list = p->children;
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
  }
  if (g_focus == h) g_focus = nullptr;
  // Deletes the record, so w is dead after this line.
  g_windows.erase(Key(h));
}

// Marks the whole tree before any message goes out. A procedure that calls DestroyWindow on part
// of the tree then gets TRUE at once instead of starting a second teardown. No message is sent
// here, so the list can be walked without a copy.
void MarkDestroying(Window* w) {
  w->destroying = true;
  for (HWND c : w->children)
    if (Window* k = FindWindowRecord(c)) MarkDestroying(k);
}

}  // namespace

// Folds only A to Z, whatever the locale: "Button" equals "BUTTON", while bytes outside ASCII must
// match exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Null for a null, unknown or already freed handle. The pointer must not be kept across a message,
// which may free the record.
Window* FindWindowRecord(HWND handle) {
  auto it = g_windows.find(Key(handle));
  return it == g_windows.end() ? nullptr : it->second.get();
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  for (auto& [key, w] : g_windows)
    if (w->parent == nullptr) out.push_back(w->handle);
  return out;  // handles grow with creation, so map order is creation order
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == BM_CLICK) {
    Window* w = FindWindowRecord(window);
    // A click is reported only by an enabled button with a parent. The parent gets the button's id
    // in the low word and BN_CLICKED in the high word, and handles it before this call returns.
    if (w != nullptr && w->parent != nullptr && !(w->style & WS_DISABLED))
      SendMessageA(w->parent, WM_COMMAND, MAKELONG(w->id, BN_CLICKED), reinterpret_cast<LPARAM>(window));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace platform::user32

using namespace platform::user32;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An atom can't name a new class, so it is treated like an empty name and refused.
  std::string name = IS_INTRESOURCE(wc->lpszClassName) ? "" : wc->lpszClassName;
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only the program's own classes are searched, so it may register a "BUTTON" of its own, which
  // FindClass then prefers.
  for (const ClassRecord& r : AppClasses()) {
    if (SameName(r.name, name)) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  if (g_nextAtom == 0) {  // every atom handed out
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  ClassRecord r;
  r.name = name;
  r.wc = *wc;
  r.wc.lpszClassName = nullptr;  // the caller's string need not outlive the call
  r.wc.lpszMenuName = nullptr;
  r.atom = g_nextAtom++;
  AppClasses().push_back(r);
  return r.atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE instance) {
  auto& classes = AppClasses();
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    // A null name counts as atom 0, which no class has, and so ends in the "does not exist" error.
    bool match = IS_INTRESOURCE(name) ? it->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                                      : (name != nullptr && SameName(it->name, name));
    if (!match) continue;
    // A class stays registered while a window of that name lives; the windows themselves hold a
    // copy of the procedure and name.
    for (auto& [key, w] : g_windows) {
      if (SameName(w->className, it->name)) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
      }
    }
    classes.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Used only until the record is filled, before any message: a procedure that registers a class
  // could move the list this points into.
  const ClassRecord* cls = FindClass(className);
  if (cls == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Window* parentRecord = nullptr;
  if (parent != nullptr) {
    parentRecord = FindWindowRecord(parent);
    if (parentRecord == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  if ((style & WS_CHILD) && parentRecord == nullptr) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // Asked before a handle is taken or the parent's list changes, so a failure here leaves nothing
  // to undo.
  if (platform::HostCallFails(platform::HC_WINDOW)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto record = std::make_unique<Window>();
  HWND h = reinterpret_cast<HWND>(g_nextHandle);
  g_nextHandle += 4;
  record->handle = h;
  record->proc = cls->wc.lpfnWndProc;
  record->className = cls->name;
  record->style = style;
  record->exStyle = exStyle;
  record->instance = instance;
  // For a child the menu argument carries the control id, which GetDlgItem searches for. A
  // top-level window keeps the default id.
  if (style & WS_CHILD) {
    record->parent = parent;
    record->id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
    parentRecord->children.push_back(h);
  } else if (parentRecord != nullptr) {
    // The owner of a top-level window is always a top-level window: the owner's own root.
    Window* root = parentRecord;
    while (root->parent != nullptr && FindWindowRecord(root->parent) != nullptr) root = FindWindowRecord(root->parent);
    record->owner = root->handle;
  }
  // The record has to be in the table before the first message, because procedures reach it
  // through the handle. The local pointer is empty from here on.
  g_windows[Key(h)] = std::move(record);

  // Lives on the stack, so procedures may use it only while handling the two creation messages.
  CREATESTRUCTA cs{param, instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   title, className, exStyle};
  // A procedure that answers 0 refuses the window. It is freed with WM_NCDESTROY but without
  // WM_DESTROY; marking it first makes a DestroyWindow call from that message harmless.
  if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    if (FindWindowRecord(h) != nullptr) {
      MarkDestroying(FindWindowRecord(h));
      FreeTree(h);
    }
    return nullptr;
  }
  // The procedure may have destroyed the window and still answered yes.
  if (FindWindowRecord(h) == nullptr) return nullptr;
  // Only -1 refuses at this stage, and the window then goes through the full DestroyWindow.
  if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  return FindWindowRecord(h) != nullptr ? h : nullptr;
}

BOOL WINAPI DestroyWindow(HWND window) {
  Window* w = Live(window);
  if (w == nullptr) return FALSE;
  if (w->destroying) return TRUE;  // already on its way, from a procedure it called
  // Owned windows go first, then the window and its children: WM_DESTROY from the top down,
  // WM_NCDESTROY from the bottom up, as the platform orders them.
  for (HWND other : TopLevelWindows()) {
    // The list is a snapshot, and destroying one owned window may have taken others along, so each
    // is looked up anew.
    Window* o = FindWindowRecord(other);
    if (o != nullptr && o->owner == window && !o->destroying) DestroyWindow(other);
  }
  // Procedures of the owned windows may have destroyed this one already, which still counts as
  // success.
  w = FindWindowRecord(window);
  if (w == nullptr) return TRUE;
  MarkDestroying(w);
  SendDestroy(window);
  FreeTree(window);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND window) { return FindWindowRecord(window) != nullptr; }

BOOL WINAPI IsWindowEnabled(HWND window) {
  Window* w = Live(window);
  return w != nullptr && !(w->style & WS_DISABLED);
}

// True only when the window and every ancestor have WS_VISIBLE; one hidden parent hides all below
// it.
BOOL WINAPI IsWindowVisible(HWND window) {
  Window* w = FindWindowRecord(window);
  while (w != nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (w->parent == nullptr) return TRUE;
    w = FindWindowRecord(w->parent);
  }
  return FALSE;
}

BOOL WINAPI EnableWindow(HWND window, BOOL enable) {
  Window* w = Live(window);
  if (w == nullptr) return FALSE;
  // The result is the state before the call, not success: enabling a disabled window returns TRUE,
  // enabling an enabled one FALSE.
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    w->style &= ~static_cast<DWORD>(WS_DISABLED);
    SendMessageA(window, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    // The focus may sit in a child of the disabled window, so both are checked. It is dropped
    // without WM_KILLFOCUS.
    if (g_focus == window || IsChild(window, g_focus)) g_focus = nullptr;
    SendMessageA(window, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled;
}

BOOL WINAPI ShowWindow(HWND window, int show) {
  Window* w = Live(window);
  if (w == nullptr) return FALSE;
  // Looks at the window's own bit only, not its ancestors'. WM_SHOWWINDOW goes out just when that
  // bit changes, after the style has been updated.
  BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
  bool visible = show != SW_HIDE;
  if (visible != static_cast<bool>(wasVisible)) {
    if (visible) w->style |= WS_VISIBLE;
    else w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    SendMessageA(window, WM_SHOWWINDOW, visible, 0);
  }
  return wasVisible;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = FindWindowRecord(window);
  if (w == nullptr) return 0;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      // This is where the title becomes the window's text, so a procedure that handles WM_NCCREATE
      // without passing it on starts with an empty one.
      if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command don't belong to it and are masked off before comparing.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      w->text = text != nullptr ? text : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      // The size counts the closing zero: with size 4 and the text "Hello", 3 characters are
      // copied, the zero goes to index 3, and 3 is returned.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      // The platform's own look: button face behind the text, on the light-grey stock brush,
      // which has the classic button-face colour.
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetStockObject(LTGRAY_BRUSH));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    default: return 0;
  }
}

HWND WINAPI GetWindow(HWND window, UINT command) {
  Window* w = Live(window);
  if (w == nullptr) return nullptr;
  // Holds the top-level list for SiblingList; it must live as long as the pointers and iterators
  // below.
  std::vector<HWND> top;
  switch (command) {
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    case GW_OWNER: return w->owner;
    case GW_HWNDFIRST:
    case GW_HWNDLAST: {
      std::vector<HWND>* list = SiblingList(w, &top);
      if (list->empty()) return nullptr;
      return command == GW_HWNDFIRST ? list->front() : list->back();
    }
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
      std::vector<HWND>* list = SiblingList(w, &top);
      auto it = std::find(list->begin(), list->end(), window);
      // Needed before stepping, since moving past the end of the list is undefined.
      if (it == list->end()) return nullptr;
      if (command == GW_HWNDNEXT) return ++it == list->end() ? nullptr : *it;
      return it == list->begin() ? nullptr : *--it;
    }
    default: SetLastError(ERROR_INVALID_GW_COMMAND); return nullptr;
  }
}

HWND WINAPI GetParent(HWND window) {
  Window* w = Live(window);
  if (w == nullptr) return nullptr;
  // For a top-level window the answer is its owner, or null when it has none.
  return w->parent != nullptr ? w->parent : w->owner;
}

// Climbs the parent links and ignores owners. A window is not its own child, and a null or dead
// handle gives FALSE without setting the last error.
BOOL WINAPI IsChild(HWND parent, HWND window) {
  Window* w = FindWindowRecord(window);
  while (w != nullptr && w->parent != nullptr) {
    if (w->parent == parent) return TRUE;
    w = FindWindowRecord(w->parent);
  }
  return FALSE;
}

int WINAPI GetDlgCtrlID(HWND window) {
  Window* w = Live(window);
  if (w == nullptr) return 0;
  return w->parent != nullptr ? w->id : 0;
}

HWND WINAPI GetDlgItem(HWND dialog, int id) {
  Window* d = Live(dialog);
  if (d == nullptr) return nullptr;
  // Looks at direct children only, in creation order, so the oldest wins when two share an id.
  for (HWND c : d->children) {
    Window* k = FindWindowRecord(c);
    if (k != nullptr && k->id == id) return c;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

HWND WINAPI GetFocus(void) { return g_focus; }

HWND WINAPI SetFocus(HWND window) {
  HWND previous = g_focus;
  if (window != nullptr && Live(window) == nullptr) return nullptr;
  if (window == previous) return previous;
  // Changed before the messages, so a procedure that calls GetFocus while handling them sees the
  // new window.
  g_focus = window;
  if (previous != nullptr && FindWindowRecord(previous) != nullptr)
    SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // Looked up again, because the procedure that just lost the focus may have destroyed this
  // window.
  if (window != nullptr && FindWindowRecord(window) != nullptr)
    SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  if (Live(window) == nullptr) return FALSE;
  // Sent as a message so that the window's own procedure can handle or refuse the text.
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int size) {
  if (Live(window) == nullptr) {
    // The buffer becomes an empty string on a bad handle, so a caller that ignores the result
    // still reads a terminated text.
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  if (buffer == nullptr || size <= 0) return 0;
  return static_cast<int>(
      SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return FALSE;
  return SetWindowTextA(item, text);
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) {
    // Without the control GetWindowTextA is not reached, so the buffer is emptied here as well.
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(item, buffer, size));
}

}  // extern "C"
