// SPDX-License-Identifier: MIT
// Modal dialogs. The dialog window and its controls are made from the template in order (which
// is also their tab order), the template's font is made bold, as the platform makes a plain
// template's font, and sent to the dialog and every control; WM_INITDIALOG follows, then the
// focus goes to the first tab stop when the procedure returns TRUE. The dialog is then shown
// on the screen: its background and each control are "drawn" once, by sending the colour
// messages with a drawing context, and the dialog runs its own loop until EndDialog.
//
// The transcript line of a dialog:
//   {"kind":"dialog","template":109,"owner":true,"title":"...","items":{"1000":"...","6":"&Yes",
//    ...},"answer":6,"by":"button","screen":"scripted","focus":6,
//    "look":{"dialog":{"background":"#C0C0C0","brush":true,"stock":false,"weight":400},
//            "6":{...},...}}
// "items" holds every control's text by its id, in template order, as the dialog showed them.
// "look" tells how each part was drawn: "background" is the drawing context's background colour
// after the colour message (null when the context was refused), "brush" whether the procedure
// (or the platform's default) gave a brush to paint with, "stock" whether that brush was the
// stock light-grey one, and "weight" the weight of the font the part was drawn with (the
// System font, which is bold, when it had none). "focus" is the id of the control that had the
// focus when the answer came (null for none). "by" tells how the last answer was given: "button"
// (its word or access key, or Space), "enter", "escape" or "close" (the title bar's close box);
// null when none was given.
#include "platform/user32/dialog.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/core/codepage.h"
#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/transcript.h"
#include "platform/gdi32/dc.h"
#include "platform/user32/dialog_template.h"
#include "platform/user32/modal.h"
#include "platform/user32/queue.h"
#include "platform/user32/screen.h"
#include "platform/user32/window.h"

namespace platform::user32 {

struct DialogState {
  DLGPROC proc = nullptr;
  bool ended = false;
  INT_PTR result = 0;
};

namespace {

using Json = nlohmann::ordered_json;

unsigned Codepage() {
  const MachineConfig* m = CurrentMachine();
  return m != nullptr ? m->codepage : 1252;
}

std::string ClassOf(const NameOrOrdinal& c, bool* known) {
  *known = true;
  if (!c.isOrdinal) return c.text;
  switch (c.ordinal) {
    case 0x0080: return "BUTTON";
    case 0x0081: return "EDIT";
    case 0x0082: return "STATIC";
    case 0x0083: return "LISTBOX";
    case 0x0084: return "SCROLLBAR";
    case 0x0085: return "COMBOBOX";
    default: *known = false; return "";
  }
}

std::string Colour(COLORREF c) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return s;
}

// Draws one part: sends its colour message to the dialog with a fresh drawing context and
// notes what it was painted with.
Json DrawPart(HWND dialog, UINT message, HWND part) {
  Json look;
  HDC dc = CreateDrawingContext();
  LRESULT brush = SendMessageA(dialog, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(part));
  COLORREF bk = dc != nullptr ? GetBkColor(dc) : CLR_INVALID;
  if (bk == CLR_INVALID) look["background"] = nullptr;
  else look["background"] = Colour(bk);
  look["brush"] = brush != 0;
  look["stock"] = brush != 0 && reinterpret_cast<HGDIOBJ>(brush) == GetStockObject(LTGRAY_BRUSH);
  auto font = reinterpret_cast<HFONT>(SendMessageA(part, WM_GETFONT, 0, 0));
  look["weight"] = font != nullptr ? FontWeight(font) : FW_BOLD;
  if (dc != nullptr) ReleaseDrawingContext(dc);
  return look;
}

Json DrawDialog(HWND dialog) {
  Json look;
  look["dialog"] = DrawPart(dialog, WM_CTLCOLORDLG, dialog);
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    Window* w = FindWindowRecord(c);
    if (w == nullptr) continue;
    UINT message = SameName(w->className, "BUTTON") ? WM_CTLCOLORBTN
                   : SameName(w->className, "EDIT") ? WM_CTLCOLOREDIT
                                                    : WM_CTLCOLORSTATIC;
    look[std::to_string(w->id)] = DrawPart(dialog, message, c);
  }
  return look;
}

Json Items(HWND dialog) {
  Json items = Json::object();
  Window* d = FindWindowRecord(dialog);
  if (d == nullptr) return items;
  for (HWND c : d->children)
    if (Window* w = FindWindowRecord(c)) items[std::to_string(w->id)] = ShownText(w->text);
  return items;
}

Window* Control(HWND dialog, int id) {
  Window* d = FindWindowRecord(dialog);
  if (d == nullptr) return nullptr;
  for (HWND c : d->children) {
    Window* w = FindWindowRecord(c);
    if (w != nullptr && w->id == id) return w;
  }
  return nullptr;
}

Window* PushButton(HWND dialog, int id) {
  Window* w = Control(dialog, id);
  if (w == nullptr || !SameName(w->className, "BUTTON") || !IsPushButton(*w)) return nullptr;
  if (w->style & WS_DISABLED) return nullptr;
  return w;
}

// The button Enter presses: the focused push button, else the default push button.
int EnterTarget(HWND dialog) {
  Window* f = FindWindowRecord(GetFocus());
  if (f != nullptr && f->parent == dialog && SameName(f->className, "BUTTON") && IsPushButton(*f)) return f->id;
  Window* d = FindWindowRecord(dialog);
  for (HWND c : d->children) {
    Window* w = FindWindowRecord(c);
    if (w != nullptr && SameName(w->className, "BUTTON") && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return w->id;
  }
  return IDOK;
}

void Command(HWND dialog, int id) {
  Window* b = Control(dialog, id);
  SendMessageA(dialog, WM_COMMAND, MAKELONG(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(b != nullptr ? b->handle : nullptr));
}

void Press(HWND dialog, int id) {
  Window* b = PushButton(dialog, id);
  if (b != nullptr) SendMessageA(b->handle, BM_CLICK, 0, 0);
  else Command(dialog, id);
}

// One scripted answer delivered to the dialog; false when the dialog cannot take it.
bool DeliverScripted(HWND dialog, const ScriptedAnswer& a) {
  auto press = [dialog](int id) {
    if (PushButton(dialog, id) == nullptr) return false;
    Press(dialog, id);
    return true;
  };
  switch (a.answer) {
    case Answer::Ok: return press(IDOK);
    case Answer::Cancel: return press(IDCANCEL);
    case Answer::Yes: return press(IDYES);
    case Answer::No: return press(IDNO);
    case Answer::YesAll: return press(1001);  // IDC_YESALL
    case Answer::NoAll: return press(1002);   // IDC_NOALL
    case Answer::Enter: Press(dialog, EnterTarget(dialog)); return true;
    case Answer::Esc: Command(dialog, IDCANCEL); return true;
    case Answer::Close: {
      Window* d = FindWindowRecord(dialog);
      if (!(d->style & WS_SYSMENU)) return false;  // no close box on the title bar
      SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    }
    default: return false;
  }
}

// The words a dialog takes, with the buttons they press: "YES (Yes), NO (No), ENTER, ESC".
std::string DialogAnswers(HWND dialog) {
  const std::pair<int, const char*> kWords[] = {{IDOK, "OK"},     {IDCANCEL, "CANCEL"}, {IDYES, "YES"},
                                                {1001, "YESALL"}, {IDNO, "NO"},         {1002, "NOALL"}};
  std::string s;
  for (const auto& [id, word] : kWords)
    if (Window* b = PushButton(dialog, id))
      s += (s.empty() ? "" : ", ") + std::string(word) + " (" + PlainLabel(ShownText(b->text)) + ")";
  s += (s.empty() ? "" : ", ") + std::string("ENTER, ESC");
  if (FindWindowRecord(dialog)->style & WS_SYSMENU) s += ", CLOSE";
  return s;
}

// The dialog on the terminal: its title, the static texts, the push buttons in tab order.
struct TerminalView {
  std::string caption, text;
  std::vector<BoxButton> buttons;
  int focus = 0;
};

TerminalView View(HWND dialog) {
  TerminalView v;
  Window* d = FindWindowRecord(dialog);
  v.caption = ShownText(d->text);
  for (HWND c : d->children) {
    Window* w = FindWindowRecord(c);
    if (w == nullptr || !(w->style & WS_VISIBLE)) continue;
    if (SameName(w->className, "STATIC")) {
      v.text += (v.text.empty() ? "" : "\n") + ShownText(w->text);
    } else if (SameName(w->className, "BUTTON") && IsPushButton(*w)) {
      if (c == GetFocus()) v.focus = static_cast<int>(v.buttons.size());
      v.buttons.push_back({ShownText(w->text), w->id});
    }
  }
  if (GetFocus() == nullptr || FindWindowRecord(GetFocus()) == nullptr ||
      FindWindowRecord(GetFocus())->parent != dialog) {
    int def = EnterTarget(dialog);
    for (size_t i = 0; i < v.buttons.size(); ++i)
      if (v.buttons[i].id == def) v.focus = static_cast<int>(i);
  }
  return v;
}

// How an answer was given, for the transcript.
const char* AnswerBy(Answer a) {
  return a == Answer::Esc ? "escape" : a == Answer::Close ? "close" : a == Answer::Enter ? "enter" : "button";
}

// Takes one key from the terminal and acts on it, noting in *by how it answers; false when the
// terminal is gone.
bool DeliverKey(HWND dialog, Terminal* term, const char** by) {
  TerminalView v = View(dialog);
  term->Show(DrawBox(v.caption, v.text, v.buttons, v.focus, term->Look()));
  Key key = term->ReadKey();
  int n = static_cast<int>(v.buttons.size());
  auto focusTo = [&](int index) {
    if (n == 0) return;
    Window* b = Control(dialog, v.buttons[static_cast<size_t>((index % n + n) % n)].id);
    if (b != nullptr) SetFocus(b->handle);
  };
  switch (key.kind) {
    case Key::End: return false;
    case Key::Next: focusTo(v.focus + 1); break;
    case Key::Previous: focusTo(v.focus - 1); break;
    case Key::Space:
      *by = "button";
      if (n > 0) Press(dialog, v.buttons[static_cast<size_t>(v.focus)].id);
      break;
    case Key::Enter:
      *by = "enter";
      Press(dialog, EnterTarget(dialog));
      break;
    case Key::Escape:
      *by = "escape";
      Command(dialog, IDCANCEL);
      break;
    case Key::Close:
      *by = "close";
      if (FindWindowRecord(dialog)->style & WS_SYSMENU) SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case Key::Char:
      for (const BoxButton& b : v.buttons) {
        if (!AccessKey(b.label).empty() && AccessKey(b.label) == FoldKey(key.utf8)) {
          *by = "button";
          Press(dialog, b.id);
          break;
        }
      }
      break;
    default: break;
  }
  return true;
}

void WriteTranscript(const std::string& templateName, HWND owner, const std::string& title, const Json& items,
                     INT_PTR answer, const char* by, ScreenKind screen, const Json& focus, const Json& look) {
  Json line;
  line["kind"] = "dialog";
  if (templateName.empty()) line["template"] = nullptr;
  else if (templateName.find_first_not_of("0123456789") == std::string::npos)
    line["template"] = std::stoul(templateName);
  else line["template"] = templateName;
  line["owner"] = owner != nullptr;
  line["title"] = ShownText(title);
  line["items"] = items;
  line["answer"] = answer;
  if (by != nullptr) line["by"] = by;
  else line["by"] = nullptr;
  line["screen"] = ScreenName(screen);
  line["focus"] = focus;
  line["look"] = look;
  AppendTranscript(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

LRESULT CALLBACK DialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = FindWindowRecord(window);
  DialogState* d = w != nullptr ? w->dialog : nullptr;
  if (d != nullptr && d->proc != nullptr) {
    INT_PTR r = d->proc(window, message, wParam, lParam);
    if (message == WM_INITDIALOG || r != 0) return r;
  }
  if (message == WM_CLOSE) {
    // A dialog's close box is its Cancel.
    if (FindWindowRecord(window) != nullptr) Command(window, IDCANCEL);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

INT_PTR RunDialog(const void* templ, size_t size, HINSTANCE instance, HWND owner, DLGPROC proc, LPARAM param,
                  const std::string& templateName) {
  DialogTemplate t;
  ScreenKind screen = ChooseScreen();
  auto fail = [&](DWORD error, const std::string& title, const Json& items) {
    SetLastError(error);
    WriteTranscript(templateName, owner, title, items, -1, nullptr, screen, nullptr, Json::object());
    return static_cast<INT_PTR>(-1);
  };
  if (!ParseDialogTemplate(templ, size, Codepage(), &t)) return fail(ERROR_INVALID_DATA, "", Json::object());
  Json templateItems = Json::object();
  for (const DialogItemTemplate& i : t.items) templateItems[std::to_string(i.id)] = ShownText(i.title.text);
  if (owner != nullptr && !IsWindow(owner)) return fail(ERROR_INVALID_WINDOW_HANDLE, t.title, templateItems);
  if (HostCallFails(HC_DIALOG)) return fail(ERROR_NOT_ENOUGH_MEMORY, t.title, templateItems);
  if (screen == ScreenKind::None) return fail(ERROR_NOT_SUPPORTED, t.title, templateItems);

  std::optional<OwnerDisabled> ownerDisabled(std::in_place, owner);
  HFONT font = nullptr;
  if (t.hasFont) {
    LOGFONTA lf{};
    lf.lfHeight = -static_cast<LONG>((t.pointSize * 96 + 36) / 72);  // points at 96 dots an inch
    // A program for Windows 95 and NT 4 (subsystem version 4.0) gets its dialogs' fonts in
    // normal weight, the three-dimensional look that DS_3DLOOK asked for before.
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = 1;  // DEFAULT_CHARSET
    std::strncpy(lf.lfFaceName, t.face.c_str(), LF_FACESIZE - 1);
    font = CreateFontIndirectA(&lf);
  }
  auto cleanup = [&](HWND dialog) {
    ownerDisabled.reset();
    if (dialog != nullptr && IsWindow(dialog)) DestroyWindow(dialog);
    if (font != nullptr) DeleteObject(font);
  };

  std::string cls = t.windowClass.isOrdinal || t.windowClass.text.empty() ? kDialogClass : t.windowClass.text;
  DialogState state;
  HWND dialog =
      CreateWindowExA(t.exStyle, cls.c_str(), t.title.c_str(), t.style & ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD),
                      t.x, t.y, t.cx, t.cy, owner, nullptr, instance, nullptr);
  if (dialog == nullptr) {
    cleanup(nullptr);
    return fail(GetLastError(), t.title, templateItems);
  }
  // The procedure sees everything from the font on, as on the platform: WM_SETFONT comes
  // before WM_INITDIALOG.
  state.proc = proc;
  FindWindowRecord(dialog)->dialog = &state;
  if (font != nullptr) SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const DialogItemTemplate& i : t.items) {
    bool known = false;
    std::string itemClass = ClassOf(i.windowClass, &known);
    HWND c = known
                 ? CreateWindowExA(i.exStyle, itemClass.c_str(), i.title.isOrdinal ? "" : i.title.text.c_str(),
                                   i.style | WS_CHILD, i.x, i.y, i.cx, i.cy, dialog,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(i.id)), instance,
                                   i.creationData.empty() ? nullptr : const_cast<unsigned char*>(i.creationData.data()))
                 : nullptr;
    if (c == nullptr) {
      DWORD error = known ? GetLastError() : ERROR_CANNOT_FIND_WND_CLASS;
      if (Window* w = FindWindowRecord(dialog)) w->dialog = nullptr;
      cleanup(dialog);
      return fail(error, t.title, templateItems);
    }
    if (font != nullptr) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }

  HWND firstTab = nullptr;
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    Window* w = FindWindowRecord(c);
    if (w != nullptr && (w->style & WS_TABSTOP) && !(w->style & WS_DISABLED)) {
      firstTab = c;
      break;
    }
  }
  INT_PTR init = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param);
  if (init && firstTab != nullptr && IsWindow(firstTab)) SetFocus(firstTab);

  Json look = Json::object();
  std::string title;
  Json items = templateItems;
  auto snapshot = [&] {
    if (Window* d = FindWindowRecord(dialog)) {
      title = d->text;
      items = Items(dialog);
    }
  };
  bool failed = false;
  std::unique_ptr<Terminal> term;
  if (IsWindow(dialog) && !state.ended) {
    ShowWindow(dialog, SW_SHOW);
    look = DrawDialog(dialog);
    if (screen == ScreenKind::Terminal) term = Terminal::Open();
    if (screen == ScreenKind::Terminal && !term) failed = true;
  }
  snapshot();
  Json focus = nullptr;
  const char* by = nullptr;
  while (!failed && IsWindow(dialog) && !state.ended) {
    if (!DispatchPending()) break;  // a quit message ends the dialog and stays pending
    if (!IsWindow(dialog) || state.ended) break;
    snapshot();
    if (Window* f = FindWindowRecord(GetFocus()); f != nullptr && f->parent == dialog) focus = f->id;
    else focus = nullptr;
    if (screen == ScreenKind::Scripted) {
      ScriptedAnswer a;
      std::string named = "the dialog \"" + ShownText(FindWindowRecord(dialog)->text) + "\"";
      if (!NextScriptedAnswer(&a)) {
        ReportScriptProblem("no answer left for " + named + "; it takes " + DialogAnswers(dialog));
        SetLastError(ERROR_NO_MORE_ITEMS);
        failed = true;
      } else if (!DeliverScripted(dialog, a)) {
        ReportScriptProblem(named + " cannot answer \"" + a.word + "\"; it takes " + DialogAnswers(dialog));
        SetLastError(ERROR_INVALID_PARAMETER);
        failed = true;
      } else {
        by = AnswerBy(a.answer);
      }
    } else if (!DeliverKey(dialog, term.get(), &by)) {
      SetLastError(ERROR_BROKEN_PIPE);
      failed = true;
    }
  }
  if (term) term->Finish();
  term.reset();
  snapshot();
  INT_PTR result = failed ? -1 : (state.ended ? state.result : 0);
  cleanup(dialog);  // the procedure still sees WM_DESTROY
  WriteTranscript(templateName, owner, title, items, result, failed ? nullptr : by, screen, focus, look);
  return result;
}

}  // namespace platform::user32

using namespace platform::user32;

extern "C" {

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templ, HWND owner, DLGPROC proc, LPARAM param) {
  std::string name =
      IS_INTRESOURCE(templ) ? std::to_string(reinterpret_cast<uintptr_t>(templ)) : (templ != nullptr ? templ : "");
  HRSRC found = FindResourceA(instance, templ, RT_DIALOG);
  if (found == nullptr) {
    if (GetLastError() == 0) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  HGLOBAL loaded = LoadResource(instance, found);
  const void* data = LockResource(loaded);
  DWORD size = SizeofResource(instance, found);
  if (data == nullptr || size == 0) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return -1;
  }
  return RunDialog(data, size, instance, owner, proc, param, name);
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA templ, HWND owner, DLGPROC proc,
                                       LPARAM param) {
  // The caller vouches for the template in memory; its length is not known here, so reading
  // stops at 64 KiB, the largest a template's resource can sensibly be.
  return RunDialog(templ, 0x10000, instance, owner, proc, param, "");
}

BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  Window* w = FindWindowRecord(dialog);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->dialog == nullptr) {
    SetLastError(ERROR_WINDOW_NOT_DIALOG);
    return FALSE;
  }
  w->dialog->ended = true;
  w->dialog->result = result;
  return TRUE;
}

}  // extern "C"
