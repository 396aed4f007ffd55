// SPDX-License-Identifier: MIT
// ANSWER.EXE: starts a program under Wine (or Windows), answers each of its boxes from a script
// and records what it saw, as the machine's scripted screen does:
//
//   set TIDALIX_ANSWERS=OK,YES,OK        the answers, in order (OK CANCEL YES NO YESALL NOALL
//                                        ENTER ESC CLOSE), one per box or dialog
//   set TIDALIX_SHOTS=Z:\tmp\shots       optional: box-N.bmp, a picture of each box as drawn
//   ANSWER.EXE PROGRAM [ARGS]
//
// Every box shown while the program runs (a visible top-level dialog window of any process but
// this one, so the boxes of a program it starts count too) becomes one JSON line on
// standard output, texts in UTF-8: a message box as {"kind":"messagebox","owner":..,"caption":..,
// "text":..,"buttons":[..],"answer":N}, any other dialog as {"kind":"dialog","owner":..,"title":..,
// "items":{"ID":"text",..},"answer":N}; a WM_FONTCHANGE broadcast, which reaches the answerer's
// own top-level window, as {"kind":"broadcast","message":"WM_FONTCHANGE"}. The exit code is the
// program's; 3 when an answer does not fit its box or the list ran out: the process that shows
// the box (the program, or one it started) is then ended with the program, so that no box is
// left up, and standard error says which; 2 for a bad command line.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "platform/win32/command_tail.h"
#include "tests/wine/answer_list.h"

namespace {

using Json = nlohmann::ordered_json;

// The text a message box shows in its static control; Windows gives that control this id.
const int MessageBoxTextId = 0xFFFF;
const DWORD PaintWait = 400;  // ms a box is left to draw itself before its picture is taken

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return "";
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), NULL, 0, NULL, NULL);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &out[0], size, NULL, NULL);
  return out;
}

std::string TextOf(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::wstring text(length + 1, L'\0');
  int got = GetWindowTextW(window, &text[0], length + 1);
  text.resize(got > 0 ? got : 0);
  return Utf8(text);
}

std::string ClassOf(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

void Line(const Json& line) {
  std::printf("%s\n", line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
  std::fflush(stdout);
}

LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_FONTCHANGE) Line(Json{{"kind", "broadcast"}, {"message", "WM_FONTCHANGE"}});
  return DefWindowProcA(window, message, wParam, lParam);
}

// Dispatches what has arrived (the broadcasts among it) and waits up to `ms` for more, or for
// `object` to be signalled; true when it was.
bool PumpFor(DWORD ms, HANDLE object) {
  DWORD until = GetTickCount() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    DWORD now = GetTickCount();
    DWORD left = (LONG)(until - now) > 0 ? until - now : 0;
    DWORD r = MsgWaitForMultipleObjects(object != NULL ? 1 : 0, &object, FALSE, left, QS_ALLINPUT);
    if (object != NULL && r == WAIT_OBJECT_0) return true;
    if (r == WAIT_TIMEOUT) return false;
  }
}

struct Child {
  HWND window;
  int id;
  std::string cls;
  std::string text;
  bool visible;
  RECT rect;
};

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  Child c;
  c.window = window;
  c.id = GetDlgCtrlID(window);
  c.cls = ClassOf(window);
  c.text = TextOf(window);
  c.visible = IsWindowVisible(window) != 0;
  GetWindowRect(window, &c.rect);
  reinterpret_cast<std::vector<Child>*>(param)->push_back(c);
  return TRUE;
}

struct Finder {
  DWORD self;
  std::vector<HWND> boxes;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
  Finder* f = reinterpret_cast<Finder*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != f->self && IsWindowVisible(window) && ClassOf(window) == "#32770") f->boxes.push_back(window);
  return TRUE;
}

bool IsButton(const Child& c) {
  if (_stricmp(c.cls.c_str(), "Button") != 0) return false;
  LONG type = GetWindowLongA(c.window, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Writes the box's picture, read back from the screen, as a 24-bit BMP.
void SaveShot(HWND box, const std::string& path) {
  RECT r;
  if (!GetWindowRect(box, &r)) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  HDC screen = GetDC(NULL);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = NULL;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  if (bitmap != NULL) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    DWORD stride = ((DWORD)w * 3 + 3) & ~3u;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + stride * (DWORD)h;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
      std::fwrite(&file, sizeof file, 1, out);
      std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
      std::fwrite(bits, stride, (size_t)h, out);
      std::fclose(out);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(NULL, screen);
}

int IdOfAnswer(const std::string& answer) {
  if (answer == "OK") return IDOK;
  if (answer == "CANCEL") return IDCANCEL;
  if (answer == "YES") return IDYES;
  if (answer == "NO") return IDNO;
  if (answer == "YESALL") return 1001;  // the write-protected prompt's "Yes to all"
  if (answer == "NOALL") return 1002;   // and its "No to all"
  return 0;
}

// The focused control of the box's thread.
HWND FocusOf(HWND box) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(box, NULL), &info)) return NULL;
  return info.hwndFocus;
}

// Records the box and gives it `answer`; the id it answers with, or 0 when the answer does not
// fit the box.
int Answer(HWND box, const std::string& answer, int index, const std::string& shots) {
  std::vector<Child> children;
  EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&children));
  bool isMessageBox = std::any_of(children.begin(), children.end(), [](const Child& c) {
    return c.id == MessageBoxTextId && _stricmp(c.cls.c_str(), "Static") == 0;
  });
  std::vector<Child> buttons;
  for (const Child& c : children)
    if (c.visible && IsButton(c)) buttons.push_back(c);
  std::sort(buttons.begin(), buttons.end(), [](const Child& a, const Child& b) {
    return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
  });
  auto has = [&](int id) {
    return std::any_of(buttons.begin(), buttons.end(), [id](const Child& c) { return c.id == id; });
  };

  // What the answer does: a button pressed, or the keyboard's and the close box's meaning.
  int id = IdOfAnswer(answer);
  UINT message = WM_COMMAND;
  if (answer == "ENTER") {
    HWND focus = FocusOf(box);
    for (const Child& c : buttons)
      if (c.window == focus) id = c.id;
    if (id == 0) id = LOWORD(SendMessageA(box, DM_GETDEFID, 0, 0));
  } else if (answer == "ESC" || answer == "CLOSE") {
    // A message box answers Esc and its close box with Cancel, or with OK when that is its
    // only button; other message boxes ignore them. A dialog gets IDCANCEL.
    if (!isMessageBox || has(IDCANCEL)) id = IDCANCEL;
    else if (buttons.size() == 1 && has(IDOK)) id = IDOK;
    if (answer == "CLOSE") message = WM_SYSCOMMAND;
  }
  bool keyed = answer == "ESC" || answer == "CLOSE";
  bool fits = id != 0 && (has(id) || (keyed && id == IDCANCEL));

  Json line;
  line["kind"] = isMessageBox ? "messagebox" : "dialog";
  line["owner"] = GetWindow(box, GW_OWNER) != NULL;
  if (isMessageBox) {
    line["caption"] = TextOf(box);
    std::string text;
    for (const Child& c : children)
      if (c.id == MessageBoxTextId) text = c.text;
    line["text"] = text;
    Json labels = Json::array();
    for (const Child& c : buttons) labels.push_back(c.text);
    line["buttons"] = labels;
  } else {
    line["title"] = TextOf(box);
    Json items = Json::object();
    for (const Child& c : children)
      if (c.id != 0 && c.id != -1) items[std::to_string(c.id)] = c.text;
    line["items"] = items;
  }
  line["answer"] = fits ? id : 0;
  if (!shots.empty()) {
    std::string path = shots + "\\box-" + std::to_string(index) + ".bmp";
    SaveShot(box, path);
    line["picture"] = "box-" + std::to_string(index) + ".bmp";
  }
  Line(line);
  if (!fits) return 0;
  if (message == WM_SYSCOMMAND) PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
  else PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(box, id));
  return id;
}

// Ends a process by its id and waits for it to go; false when it cannot be ended.
bool EndProcess(DWORD id) {
  HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
  if (p == NULL) return false;
  bool ended = TerminateProcess(p, 3) != 0 && WaitForSingleObject(p, 5000) == WAIT_OBJECT_0;
  CloseHandle(p);
  return ended;
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in LF, as the machine's transcript does
  std::string command = CommandTail(GetCommandLineA());
  if (command.empty()) {
    std::fprintf(stderr, "usage: ANSWER.EXE PROGRAM [ARGS] (answers in TIDALIX_ANSWERS)\n");
    return 2;
  }
  const char* list = std::getenv("TIDALIX_ANSWERS");
  std::vector<std::string> answers = SplitAnswers(list != NULL ? list : "");
  const char* shotsVar = std::getenv("TIDALIX_SHOTS");
  std::string shots = shotsVar != NULL ? shotsVar : "";

  // A hidden top-level window of our own hears the program's broadcasts.
  WNDCLASSA cls = {};
  cls.lpfnWndProc = ListenerProc;
  cls.hInstance = GetModuleHandleA(NULL);
  cls.lpszClassName = "TidalixAnswerListener";
  RegisterClassA(&cls);
  CreateWindowA(cls.lpszClassName, "", WS_OVERLAPPED, 0, 0, 0, 0, NULL, NULL, cls.hInstance, NULL);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    std::fprintf(stderr, "ANSWER.EXE: cannot start %s (error %lu)\n", command.c_str(), GetLastError());
    return 2;
  }
  size_t next = 0;
  int status = -1;
  DWORD asker = 0;  // the process whose box could not be answered
  while (!PumpFor(50, process.hProcess)) {
    Finder finder = {GetCurrentProcessId(), {}};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&finder));
    if (finder.boxes.empty()) continue;
    HWND box = finder.boxes.front();
    PumpFor(PaintWait, NULL);  // let it draw itself
    if (!IsWindow(box)) continue;
    if (next >= answers.size()) {
      std::fprintf(stderr, "ANSWER.EXE: no answer left for box %u (\"%s\")\n", (unsigned)next + 1, TextOf(box).c_str());
      Answer(box, "", (int)next + 1, shots);
      GetWindowThreadProcessId(box, &asker);
      status = 3;
      break;
    }
    if (Answer(box, answers[next], (int)next + 1, shots) == 0) {
      std::fprintf(stderr, "ANSWER.EXE: the answer %s does not fit box %u (\"%s\")\n", answers[next].c_str(),
                   (unsigned)next + 1, TextOf(box).c_str());
      GetWindowThreadProcessId(box, &asker);
      status = 3;
      break;
    }
    ++next;
    // The next box comes only after this one has gone.
    while (IsWindow(box) && IsWindowVisible(box))
      if (PumpFor(20, process.hProcess)) break;
  }
  if (status == 3) {
    // The box may be a program's the one started started: both go, the box with its process.
    bool ended = asker == 0 || asker == process.dwProcessId || EndProcess(asker);
    TerminateProcess(process.hProcess, 3);
    WaitForSingleObject(process.hProcess, 5000);
    if (ended)
      std::fprintf(stderr, "ANSWER.EXE: ended %s%s, which it could not answer (exit code 3)\n", command.c_str(),
                   asker != 0 && asker != process.dwProcessId ? " and the process that showed the box" : "");
    else
      std::fprintf(stderr, "ANSWER.EXE: ended %s, but not process %lu, which shows the box (error %lu)\n",
                   command.c_str(), asker, GetLastError());
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    status = (int)code;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}
