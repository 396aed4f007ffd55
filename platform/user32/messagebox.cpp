// SPDX-License-Identifier: MIT
// MessageBoxA on the three screens. The buttons and their labels are the platform's own, by
// the box's type; the default button comes from MB_DEFBUTTONn. Esc and the title bar's close
// box answer IDCANCEL on a box with a Cancel button and IDOK on a plain OK box; elsewhere the
// close box is disabled and Esc does nothing, so a scripted ESC or CLOSE is an error there.
// Every call is written to the transcript, failures included (answer 0), with "by": how the
// answer was given ("button", "enter", "escape", "close"; null when none was).
#include <string>

#include "platform/core/machine.h"
#include "platform/core/codepage.h"
#include "platform/core/oplog.h"
#include "platform/core/transcript.h"
#include "platform/user32/modal.h"
#include "platform/user32/queue.h"
#include "platform/user32/screen.h"
#include "platform/user32/window.h"

namespace platform::user32 {

OwnerDisabled::OwnerDisabled(HWND owner) {
  if (owner != nullptr && IsWindow(owner) && IsWindowEnabled(owner)) {
    owner_ = owner;
    EnableWindow(owner, FALSE);
  }
}

OwnerDisabled::~OwnerDisabled() {
  if (owner_ != nullptr && IsWindow(owner_)) EnableWindow(owner_, TRUE);
}

std::string ShownText(const std::string& ansi) {
  const MachineConfig* m = CurrentMachine();
  return AnsiToUtf8(ansi, m != nullptr ? m->codepage : 1252);
}

namespace {

struct BoxKind {
  std::vector<BoxButton> buttons;
  int escape = 0;  // the answer of Esc and the close box; 0 when they do nothing
};

// The platform's own button labels (UTF-8, "&" before the access key) in the machine's language,
// as Windows draws its standard buttons in its own language whatever the program's texts are.
struct StandardLabels {
  const char* language;
  const char *ok, *cancel, *yes, *no, *abort, *retry, *ignore, *tryAgain, *continueLabel;
};
const StandardLabels kLabels[] = {
    {"en", "OK", "Cancel", "&Yes", "&No", "&Abort", "&Retry", "&Ignore", "&Try Again", "&Continue"},
    {"de", "OK", "Abbrechen", "&Ja", "&Nein", "&Abbrechen", "&Wiederholen", "&Ignorieren", "&Wiederholen", "&Weiter"},
    {"fr", "OK", "Annuler", "&Oui", "&Non", "&Abandonner",
     "&R\xC3\xA9"
     "essayer",
     "&Ignorer",
     "&R\xC3\xA9"
     "essayer",
     "&Continuer"},
    {"es", "Aceptar", "Cancelar", "&S\xC3\xAD", "&No", "&Anular", "&Reintentar", "&Omitir", "&Reintentar",
     "&Continuar"},
    {"tr", "Tamam", "\xC4\xB0ptal", "&Evet", "&Hay\xC4\xB1r", "&Durdur", "&Yeniden Dene", "&Yoksay", "&Yeniden Dene",
     "&Devam"},
    {"ja", "OK", "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB", "\xE3\x81\xAF\xE3\x81\x84(&Y)",
     "\xE3\x81\x84\xE3\x81\x84\xE3\x81\x88(&N)", "\xE4\xB8\xAD\xE6\xAD\xA2(&A)",
     "\xE5\x86\x8D\xE8\xA9\xA6\xE8\xA1\x8C(&R)", "\xE7\x84\xA1\xE8\xA6\x96(&I)",
     "\xE5\x86\x8D\xE5\xAE\x9F\xE8\xA1\x8C(&T)", "\xE7\xB6\x9A\xE8\xA1\x8C(&C)"},
};

const StandardLabels& LabelsOf(const std::string& language) {
  for (const StandardLabels& l : kLabels)
    if (language == l.language) return l;
  return kLabels[0];
}

const StandardLabels& LabelsOfMachine() {
  const MachineConfig* m = CurrentMachine();
  return LabelsOf(m != nullptr ? m->language : "en");
}

bool KindOf(UINT type, BoxKind* out) {
  const StandardLabels& t = LabelsOfMachine();
  switch (type & MB_TYPEMASK) {
    case MB_OK: *out = {{{t.ok, IDOK}}, IDOK}; return true;
    case MB_OKCANCEL: *out = {{{t.ok, IDOK}, {t.cancel, IDCANCEL}}, IDCANCEL}; return true;
    case MB_ABORTRETRYIGNORE: *out = {{{t.abort, IDABORT}, {t.retry, IDRETRY}, {t.ignore, IDIGNORE}}, 0}; return true;
    case MB_YESNOCANCEL: *out = {{{t.yes, IDYES}, {t.no, IDNO}, {t.cancel, IDCANCEL}}, IDCANCEL}; return true;
    case MB_YESNO: *out = {{{t.yes, IDYES}, {t.no, IDNO}}, 0}; return true;
    case MB_RETRYCANCEL: *out = {{{t.retry, IDRETRY}, {t.cancel, IDCANCEL}}, IDCANCEL}; return true;
    case MB_CANCELTRYCONTINUE:
      *out = {{{t.cancel, IDCANCEL}, {t.tryAgain, IDTRYAGAIN}, {t.continueLabel, IDCONTINUE}}, IDCANCEL};
      return true;
    default: return false;
  }
}

bool Has(const BoxKind& k, int id) {
  for (const BoxButton& b : k.buttons)
    if (b.id == id) return true;
  return false;
}

std::string ButtonList(const BoxKind& k) {
  std::string s;
  for (const BoxButton& b : k.buttons) s += (s.empty() ? "" : ", ") + PlainLabel(b.label);
  return s;
}

// The scripted answer as this box takes it: the button's id, or 0 when it cannot be given.
int ScriptedResult(const BoxKind& k, int defaultId, Answer a) {
  switch (a) {
    case Answer::Ok: return Has(k, IDOK) ? IDOK : 0;
    case Answer::Cancel: return Has(k, IDCANCEL) ? IDCANCEL : 0;
    case Answer::Yes: return Has(k, IDYES) ? IDYES : 0;
    case Answer::No: return Has(k, IDNO) ? IDNO : 0;
    case Answer::Enter: return defaultId;
    case Answer::Esc:
    case Answer::Close: return k.escape;
    default: return 0;  // YESALL, NOALL and unknown words: no message box has such a button
  }
}

// The words a box takes, with the buttons they press: "OK (OK), CANCEL (Cancel), ENTER, ESC, CLOSE".
std::string Answers(const BoxKind& k) {
  std::string s;
  for (const BoxButton& b : k.buttons) {
    const char* word = b.id == IDOK       ? "OK"
                       : b.id == IDCANCEL ? "CANCEL"
                       : b.id == IDYES    ? "YES"
                       : b.id == IDNO     ? "NO"
                                          : nullptr;
    if (word != nullptr) s += (s.empty() ? "" : ", ") + std::string(word) + " (" + PlainLabel(b.label) + ")";
  }
  s += (s.empty() ? "" : ", ") + std::string("ENTER");
  if (k.escape != 0) s += ", ESC, CLOSE";
  return s;
}

int RunScripted(const std::string& caption, const BoxKind& k, int defaultId, const char** by) {
  std::string box = "the message box \"" + caption + "\" (" + ButtonList(k) + ")";
  ScriptedAnswer a;
  if (!NextScriptedAnswer(&a)) {
    ReportScriptProblem("no answer left for " + box + "; it takes " + Answers(k));
    SetLastError(ERROR_NO_MORE_ITEMS);
    return 0;
  }
  int result = ScriptedResult(k, defaultId, a.answer);
  *by = a.answer == Answer::Esc     ? "escape"
        : a.answer == Answer::Close ? "close"
        : a.answer == Answer::Enter ? "enter"
                                    : "button";
  if (result == 0) {
    ReportScriptProblem(box + " cannot answer \"" + a.word + "\"; it takes " + Answers(k));
    SetLastError(ERROR_INVALID_PARAMETER);
  }
  return result;
}

int RunTerminal(const std::string& caption, const std::string& text, BoxKind k, int focus, BoxIcon icon,
                const char** by) {
  std::unique_ptr<Terminal> term = Terminal::Open();
  if (!term) return 0;
  int result = 0;
  while (result == 0) {
    BoxLook look = term->Look();
    look.icon = icon;
    term->Show(DrawBox(caption, text, k.buttons, focus, look));
    Key key = term->ReadKey();
    int n = static_cast<int>(k.buttons.size());
    switch (key.kind) {
      case Key::Next: focus = (focus + 1) % n; break;
      case Key::Previous: focus = (focus + n - 1) % n; break;
      case Key::Enter:
      case Key::Space:
        result = k.buttons[static_cast<size_t>(focus)].id;
        *by = key.kind == Key::Enter ? "enter" : "button";
        break;
      case Key::Escape:
      case Key::Close:
        result = k.escape;
        *by = key.kind == Key::Escape ? "escape" : "close";
        break;
      case Key::Char:
        for (const BoxButton& b : k.buttons)
          if (!AccessKey(b.label).empty() && AccessKey(b.label) == FoldKey(key.utf8)) result = b.id;
        *by = "button";
        break;
      case Key::End:
        term->Finish();
        SetLastError(ERROR_BROKEN_PIPE);
        return 0;
      default: break;
    }
  }
  term->Finish();
  return result;
}

}  // namespace

std::vector<std::string> StandardButtonLabels(const std::string& language) {
  const StandardLabels& l = LabelsOf(language);
  return {l.ok, l.cancel, l.yes, l.no, l.abort, l.retry, l.ignore, l.tryAgain, l.continueLabel};
}

}  // namespace platform::user32

using namespace platform::user32;

extern "C" int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::string textAnsi = text != nullptr ? text : "";
  std::string captionAnsi = caption != nullptr ? caption : "Error";  // the platform's default
  ScreenKind screen = ChooseScreen();
  BoxKind kind;
  int answer = 0;
  const char* by = nullptr;
  bool valid = KindOf(type, &kind);
  if (!valid) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
  } else if (owner != nullptr && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    valid = false;
  }
  if (valid) {
    size_t defIndex = (type & MB_DEFMASK) >> 8;
    if (defIndex >= kind.buttons.size()) defIndex = 0;
    int defaultId = kind.buttons[defIndex].id;
    OwnerDisabled disabled(owner);
    // The box's own loop: what was posted before it came up is dispatched while it waits.
    if (!DispatchPending()) {
      answer = 0;  // a quit message ends the box; it stays pending for the caller's loop
    } else if (screen == ScreenKind::Scripted) {
      answer = RunScripted(ShownText(captionAnsi), kind, defaultId, &by);
    } else if (screen == ScreenKind::Terminal) {
      answer = RunTerminal(ShownText(captionAnsi), ShownText(textAnsi), kind, static_cast<int>(defIndex),
                           IconOfStyle(type), &by);
    } else {
      SetLastError(ERROR_NOT_SUPPORTED);
      answer = 0;
    }
  }
  // The transcript's line, written field by field as the library's compact dump of the object
  // would write it.
  std::string line = "{\"kind\":\"messagebox\",\"owner\":";
  line += owner != nullptr ? "true" : "false";
  line += ",\"caption\":";
  platform::AppendJsonString(&line, ShownText(captionAnsi));
  line += ",\"text\":";
  platform::AppendJsonString(&line, ShownText(textAnsi));
  line += ",\"style\":";
  line += std::to_string(type);
  line += ",\"answer\":";
  line += std::to_string(answer);
  line += ",\"by\":";
  if (answer != 0 && by != nullptr) platform::AppendJsonString(&line, by);
  else line += "null";
  line += ",\"screen\":";
  platform::AppendJsonString(&line, ScreenName(screen));
  line += ",\"buttons\":[";
  for (size_t i = 0; i < kind.buttons.size(); ++i) {
    if (i != 0) line += ',';
    platform::AppendJsonString(&line, kind.buttons[i].label);  // the platform's own, UTF-8 already
  }
  line += "]}";
  platform::AppendTranscript(line);
  return answer;
}
