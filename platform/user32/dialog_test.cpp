// SPDX-License-Identifier: MIT
// Modal dialogs from a template made here in memory, in the layout of the program's prompt:
// creation in template order, the bold template font, WM_INITDIALOG and the focus, the answers
// of each screen, the colour messages and the transcript line, and damaged templates; and the
// owner of either modal loop, a dialog's or a message box's, disabled while it runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/gdi32/dc.h"
#include "platform/kernel32/resources.h"
#include "platform/testing/testing.h"
#include "platform/user32/box_testing.h"
#include "platform/user32/vt_testing.h"
#include "platform/user32/dialog.h"
#include "platform/user32/dialog_template.h"
#include "windows.h"

namespace {

using platform::user32::RunDialog;
using platform::user32::testing::CompareCapture;
using platform::user32::testing::CompareWithIndependentTerminal;
using platform::user32::testing::Pictures;
using platform::user32::testing::Plain;
using platform::user32::testing::PtyChild;
using platform::user32::testing::RunWithoutTerminal;
using platform::user32::testing::ScriptedScreen;
using platform::user32::testing::ShowOnTerminal;
using platform::user32::testing::TerminalScreen;

// Builds a plain dialog template word by word.
class TemplateBuilder {
 public:
  TemplateBuilder(DWORD style, short cx, short cy, const std::u16string& title, WORD pointSize,
                  const std::u16string& face) {
    Dword(style);
    Dword(0);
    countAt_ = words_.size();
    Word(0);
    for (short v : {short{0}, short{0}, cx, cy}) Word(static_cast<WORD>(v));
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(title);
    if (style & DS_SETFONT) {
      Word(pointSize);
      Text(face);
    }
  }
  TemplateBuilder& Item(WORD classOrdinal, DWORD style, short x, short y, short cx, short cy, WORD id,
                        const std::u16string& title) {
    if (words_.size() % 2) Word(0);  // DWORD alignment
    Dword(style);
    Dword(0);
    for (short v : {x, y, cx, cy}) Word(static_cast<WORD>(v));
    Word(id);
    Word(0xFFFF);
    Word(classOrdinal);
    Text(title);
    Word(0);  // no creation data
    ++words_[countAt_];
    return *this;
  }
  std::vector<WORD> words() const { return words_; }

 private:
  void Word(WORD w) { words_.push_back(w); }
  void Dword(DWORD d) {
    Word(static_cast<WORD>(d & 0xFFFF));
    Word(static_cast<WORD>(d >> 16));
  }
  void Text(const std::u16string& s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
  std::vector<WORD> words_;
  size_t countAt_ = 0;
};

constexpr WORD kButton = 0x0080, kStatic = 0x0082;
constexpr int kYesAll = 1001, kNoAll = 1002, kMessage = 1000;

// The prompt's layout: four buttons around a static text, Yes the default, all texts empty.
std::vector<WORD> PromptTemplate(DWORD style = 0x80C800C0) {
  TemplateBuilder b(style, 257, 73, u"", 8, u"MS Sans Serif");
  b.Item(kButton, 0x50010001, 20, 52, 50, 14, IDYES, u"")
      .Item(kButton, 0x50010000, 75, 52, 50, 14, kYesAll, u"")
      .Item(kStatic, 0x50020000, 7, 7, 243, 36, kMessage, u"")
      .Item(kButton, 0x50010000, 130, 52, 50, 14, IDNO, u"")
      .Item(kButton, 0x50010000, 186, 52, 50, 14, kNoAll, u"");
  return b.words();
}

// The resources of this test executable: the prompt's dialog, a good and a damaged icon group.
const std::vector<WORD>& ResourceDialog() {
  static const std::vector<WORD> words = PromptTemplate();
  return words;
}
const BYTE kIconGroup[] = {0, 0, 1, 0, 1, 0, 32, 32, 16, 0, 1, 0, 4, 0, 0xE8, 2, 0, 0, 1, 0};
const BYTE kDamagedIconGroup[] = {0, 0, 2, 0, 1, 0};

// What the test dialog procedure saw and does, reset per test.
struct Observed {
  LPARAM initParam = 0;
  int initFocusId = 0;
  std::vector<int> childIds;
  HFONT dialogFont = nullptr;
  int dialogWeight = 0;
  LOGFONTA dialogLogFont{};
  std::vector<HFONT> childFonts;
  int focusAtCommand = -1;
  int commands = 0;
  bool ownerEnabled = true;
  HWND owner = nullptr;
  HWND dialog = nullptr;
  bool destroySeen = false;
  // Behaviour
  BOOL initResult = TRUE;
  bool handleColours = true;
  bool normalFont = true;
  int ignoreCommands = 0;  // this many commands are ignored before one ends the dialog
  bool endInInit = false;
  HBRUSH brush = nullptr;
  HFONT madeFont = nullptr;
  // The caption and the labels of Yes, Yes to all, No and No to all, in the machine's code page.
  const char* texts[5] = {"Caption", "&Yes", "Yes to &all", "&No", "N&o to all"};
} g;

INT_PTR CALLBACK PromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      g.dialog = dialog;
      g.initParam = lParam;
      g.initFocusId = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
      g.dialogFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
      g.dialogWeight = platform::FontWeight(g.dialogFont);
      GetObjectA(g.dialogFont, sizeof g.dialogLogFont, &g.dialogLogFont);
      for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        g.childIds.push_back(GetDlgCtrlID(c));
        g.childFonts.push_back(reinterpret_cast<HFONT>(SendMessageA(c, WM_GETFONT, 0, 0)));
      }
      if (g.owner != nullptr) g.ownerEnabled = IsWindowEnabled(g.owner);
      if (g.normalFont && g.dialogFont != nullptr) {
        LOGFONTA lf{};
        if (GetObjectA(g.dialogFont, sizeof lf, &lf) != 0) {
          lf.lfWeight = FW_NORMAL;
          g.madeFont = CreateFontIndirectA(&lf);
          for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
            SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(g.madeFont), FALSE);
        }
      }
      SetWindowTextA(dialog, g.texts[0]);
      SetDlgItemTextA(dialog, kMessage, reinterpret_cast<const char*>(lParam));
      SetDlgItemTextA(dialog, IDYES, g.texts[1]);
      SetDlgItemTextA(dialog, IDNO, g.texts[3]);
      SetDlgItemTextA(dialog, kYesAll, g.texts[2]);
      SetDlgItemTextA(dialog, kNoAll, g.texts[4]);
      if (g.endInInit) EndDialog(dialog, 55);
      return g.initResult;
    }
    case WM_COMMAND: {
      ++g.commands;
      HWND f = GetFocus();
      g.focusAtCommand = f != nullptr ? GetDlgCtrlID(f) : 0;
      if (g.ignoreCommands > 0) {
        --g.ignoreCommands;
        return TRUE;
      }
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    }
    case WM_DESTROY: g.destroySeen = true; return FALSE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      if (!g.handleColours) return 0;
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<INT_PTR>(g.brush);
    default: return FALSE;
  }
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    g = Observed{};
    g.brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  }
  void TearDown() override {
    if (g.brush != nullptr) DeleteObject(g.brush);
    if (g.madeFont != nullptr) DeleteObject(g.madeFont);
    platform::ResetHostCalls();
  }
  INT_PTR Run(HWND owner = nullptr, const std::vector<WORD>& t = PromptTemplate(),
              const char* message = "The file\nC:\\X is protected") {
    return RunDialog(t.data(), t.size() * 2, nullptr, owner, PromptProc, reinterpret_cast<LPARAM>(message), "109");
  }
};

TEST_F(Dialogs, ScriptedAnswersPressTheirButtons) {
  struct Case {
    const char* answer;
    INT_PTR result;
    const char* by;  // how the transcript says it was answered
  } cases[] = {
      {"YES", IDYES, "button"},     {"YESALL", kYesAll, "button"}, {"NO", IDNO, "button"},
      {"NOALL", kNoAll, "button"},  {"ENTER", IDYES, "enter"},     {"ESC", IDCANCEL, "escape"},
      {"CLOSE", IDCANCEL, "close"}, {"esc", IDCANCEL, "escape"},   {"OK", -1, nullptr},
      {"CANCEL", -1, nullptr},      {"what", -1, nullptr},         {"", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    g.commands = 0;
    ScriptedScreen screen(c.answer);
    ::testing::internal::CaptureStderr();
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Run(), c.result);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.commands, c.result == -1 ? 0 : 1);
    EXPECT_EQ(err.empty(), c.result != -1) << err;
    auto lines = screen.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["answer"], c.result);
    if (c.by == nullptr) EXPECT_TRUE(lines[0]["by"].is_null());
    else EXPECT_EQ(lines[0]["by"], c.by);
    EXPECT_FALSE(IsWindow(g.dialog));  // destroyed after, whatever the answer
  }
}

TEST_F(Dialogs, CloseNeedsACloseBox) {
  ScriptedScreen screen("CLOSE");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run(nullptr, PromptTemplate(0x80C800C0 & ~static_cast<DWORD>(WS_SYSMENU))), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot answer"), std::string::npos);
}

TEST_F(Dialogs, ControlsComeInTemplateOrderWithTheTemplateFontInNormalWeight) {
  ScriptedScreen screen("YES");
  EXPECT_EQ(Run(), IDYES);
  EXPECT_EQ(g.childIds, (std::vector<int>{IDYES, kYesAll, kMessage, IDNO, kNoAll}));
  ASSERT_NE(g.dialogFont, nullptr);
  EXPECT_EQ(g.dialogWeight, FW_NORMAL);  // a 4.0 program's dialogs are not bold
  for (HFONT f : g.childFonts) EXPECT_EQ(f, g.dialogFont);
  EXPECT_STREQ(g.dialogLogFont.lfFaceName, "MS Sans Serif");
  EXPECT_EQ(g.dialogLogFont.lfHeight, -11);  // 8 points at 96 dots an inch
  // The dialog's font goes with the dialog.
  EXPECT_EQ(GetObjectA(g.dialogFont, sizeof(LOGFONTA), &g.dialogLogFont), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(g.initParam), "The file\nC:\\X is protected");
  EXPECT_EQ(g.initFocusId, IDYES);  // wParam of WM_INITDIALOG: the first tab stop
}

TEST_F(Dialogs, TrueFromInitDialogFocusesTheFirstTabStop) {
  {
    ScriptedScreen screen("NO");
    EXPECT_EQ(Run(), IDNO);
    EXPECT_EQ(g.focusAtCommand, IDYES);
    EXPECT_EQ(screen.Lines().at(0)["focus"], IDYES);
  }
  g = Observed{};
  g.initResult = FALSE;
  {
    ScriptedScreen screen("ENTER");
    // No focus given: Enter still presses the default button.
    EXPECT_EQ(Run(), IDYES);
    EXPECT_EQ(g.focusAtCommand, 0);
  }
}

TEST_F(Dialogs, TheTranscriptLineTellsTextsAnswerAndLook) {
  ScriptedScreen screen("YESALL");
  EXPECT_EQ(Run(), kYesAll);
  auto line = screen.Lines().at(0);
  EXPECT_EQ(line["kind"], "dialog");
  EXPECT_EQ(line["template"], 109);
  EXPECT_EQ(line["owner"], false);
  EXPECT_EQ(line["title"], "Caption");
  EXPECT_EQ(line["items"].dump(),
            R"({"6":"&Yes","1001":"Yes to &all","1000":"The file\nC:\\X is protected","7":"&No","1002":"N&o to all"})");
  EXPECT_EQ(line["answer"], kYesAll);
  auto& look = line["look"];
  EXPECT_EQ(look["dialog"]["background"], "#C0C0C0");
  EXPECT_EQ(look["dialog"]["brush"], true);
  EXPECT_EQ(look["dialog"]["stock"], false);
  EXPECT_EQ(look["dialog"]["weight"], FW_NORMAL);  // the template's own font
  for (const char* id : {"6", "1001", "1000", "7", "1002"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(look[id]["background"], "#C0C0C0");
    EXPECT_EQ(look[id]["brush"], true);
    EXPECT_EQ(look[id]["weight"], FW_NORMAL);
  }
}

TEST_F(Dialogs, UnhandledColourMessagesGetThePlatformsLook) {
  g.handleColours = false;
  g.normalFont = false;
  ScriptedScreen screen("YES");
  EXPECT_EQ(Run(), IDYES);
  auto look = screen.Lines().at(0)["look"];
  EXPECT_EQ(look["6"]["background"], "#C0C0C0");
  EXPECT_EQ(look["6"]["stock"], true);
  EXPECT_EQ(look["6"]["weight"], FW_NORMAL);
}

// The owner of a modal dialog or message box, which checks from its procedure whether it is
// enabled while a message posted before the modal loop is dispatched by that loop.
int g_ownerEnabledInLoop = -1;
LRESULT CALLBACK ModalOwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 9) g_ownerEnabledInLoop = IsWindowEnabled(w);
  return DefWindowProcA(w, m, wp, lp);
}

using ModalOwner = Dialogs;

// Both modal loops disable an enabled owner while they run and enable it again after; an owner
// that was disabled already stays disabled.
TEST_F(ModalOwner, IsDisabledWhileTheDialogOrBoxIsUpAndLeftAsItWasAfter) {
  struct Case {
    const char* what;
    const char* answers;  // one for the enabled owner, one for the disabled one
    std::function<INT_PTR(HWND)> run;
    INT_PTR result;
    bool dialog;  // the dialog procedure also looked at the owner during WM_INITDIALOG
  } cases[] = {
      {"dialog", "NOALL,NOALL", [this](HWND owner) { return Run(owner); }, kNoAll, true},
      {"message box", "OK,OK", [](HWND owner) { return static_cast<INT_PTR>(MessageBoxA(owner, "t", "c", MB_OK)); },
       IDOK, false},
  };
  WNDCLASSA wc{};
  wc.lpfnWndProc = ModalOwnerProc;
  wc.lpszClassName = "ModalOwner";
  ASSERT_NE(RegisterClassA(&wc), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND owner =
        CreateWindowExA(0, "ModalOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    g.owner = owner;
    g.ownerEnabled = true;
    g_ownerEnabledInLoop = -1;
    ScriptedScreen screen(c.answers);
    PostMessageA(owner, WM_USER + 9, 0, 0);
    EXPECT_EQ(c.run(owner), c.result);
    EXPECT_EQ(g_ownerEnabledInLoop, FALSE);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(screen.Lines().at(0)["owner"], true);
    if (c.dialog) {
      EXPECT_FALSE(g.ownerEnabled);
      EXPECT_EQ(GetWindow(g.dialog, GW_OWNER), nullptr);  // gone; while it lived, owner was its owner
    }

    EnableWindow(owner, FALSE);
    g_ownerEnabledInLoop = -1;
    PostMessageA(owner, WM_USER + 9, 0, 0);
    EXPECT_EQ(c.run(owner), c.result);
    EXPECT_EQ(g_ownerEnabledInLoop, FALSE);
    EXPECT_FALSE(IsWindowEnabled(owner));
    DestroyWindow(owner);
  }
  UnregisterClassA("ModalOwner", nullptr);
}

TEST_F(Dialogs, AnIgnoredCommandTakesTheNextAnswer) {
  g.ignoreCommands = 1;
  ScriptedScreen screen("ESC,NO");
  EXPECT_EQ(Run(), IDNO);
  EXPECT_EQ(g.commands, 2);
}

TEST_F(Dialogs, EndDialogDuringInitEndsWithoutAnAnswer) {
  g.endInInit = true;
  ScriptedScreen screen("");
  EXPECT_EQ(Run(), 55);
  EXPECT_TRUE(g.destroySeen);
}

TEST_F(Dialogs, FailuresGiveMinusOne) {
  ScriptedScreen screen("YES,YES,YES");
  platform::FailNthCall(platform::HC_DIALOG, 1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(g.dialog, nullptr);  // never initialised

  // Without its font the dialog still comes up, in the System font.
  platform::FailNthCall(platform::HC_FONT, 1);
  g.normalFont = false;
  EXPECT_EQ(Run(), IDYES);
  EXPECT_EQ(g.dialogFont, nullptr);

  // A control of a class the platform does not have fails the whole dialog.
  TemplateBuilder b(WS_POPUP, 10, 10, u"", 0, u"");
  b.Item(0x0085, WS_CHILD, 0, 0, 1, 1, 5, u"");
  g = Observed{};
  SetLastError(0xdeadbeef);
  EXPECT_EQ(Run(nullptr, b.words()), -1);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(g.dialog, nullptr);
  EXPECT_EQ(screen.Lines().back()["answer"], -1);

  SetLastError(0xdeadbeef);
  EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(4242), nullptr, PromptProc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(Dialogs, EndDialogErrors) {
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(EndDialog(reinterpret_cast<HWND>(0x8884), 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Dialogs, TemplateInMemoryThroughTheWin32Entry) {
  std::vector<WORD> t = PromptTemplate();
  ScriptedScreen screen("NO");
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), nullptr, PromptProc,
                                    reinterpret_cast<LPARAM>("q")),
            IDNO);
  EXPECT_TRUE(screen.Lines().at(0)["template"].is_null());
}

TEST_F(Dialogs, DialogBoxParamAFindsItsTemplateAmongTheExecutablesResources) {
  ScriptedScreen screen("YESALL");
  EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(109), nullptr, PromptProc,
                            reinterpret_cast<LPARAM>("from the resources")),
            kYesAll);
  auto line = screen.Lines().at(0);
  EXPECT_EQ(line["template"], 109);
  EXPECT_EQ(line["items"]["1000"], "from the resources");
  EXPECT_EQ(g.childIds, (std::vector<int>{IDYES, kYesAll, kMessage, IDNO, kNoAll}));
}

TEST(Icons, LoadIconReadsTheExecutablesIconGroups) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  HICON icon = LoadIconA(self, MAKEINTRESOURCEA(800));
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCEA(800)), icon);  // the same icon, the same handle
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCEA(801)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCEA(109)), nullptr);  // a dialog is no icon group
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(DialogTemplate, EveryCutShortTemplateIsRefused) {
  std::vector<WORD> t = PromptTemplate();
  platform::user32::DialogTemplate parsed;
  ASSERT_TRUE(platform::user32::ParseDialogTemplate(t.data(), t.size() * 2, 1252, &parsed));
  EXPECT_EQ(parsed.style, 0x80C800C0u);
  EXPECT_EQ(parsed.cx, 257);
  EXPECT_EQ(parsed.pointSize, 8);
  EXPECT_EQ(parsed.face, "MS Sans Serif");
  ASSERT_EQ(parsed.items.size(), 5u);
  EXPECT_EQ(parsed.items[2].id, kMessage);
  EXPECT_EQ(parsed.items[2].windowClass.ordinal, kStatic);
  EXPECT_EQ(parsed.items[4].x, 186);
  for (size_t size = 0; size < t.size() * 2; ++size) {
    // Copied to a block of exactly that size, so that a read past it is caught.
    std::vector<unsigned char> cut(reinterpret_cast<unsigned char*>(t.data()),
                                   reinterpret_cast<unsigned char*>(t.data()) + size);
    EXPECT_FALSE(platform::user32::ParseDialogTemplate(cut.data(), cut.size(), 1252, &parsed)) << size;
  }
  // The extended form is not read.
  std::vector<WORD> ex = {1, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(platform::user32::ParseDialogTemplate(ex.data(), ex.size() * 2, 1252, &parsed));
}

TEST(DialogTemplate, TitlesAreTurnedIntoTheMachinesCodePage) {
  TemplateBuilder b(WS_POPUP, 10, 10, u"T\u00FCm\u00FCne ha&y\u0131r \u4E2D", 0, u"");
  b.Item(kButton, WS_CHILD, 0, 0, 1, 1, 3, u"\u0131");
  platform::user32::DialogTemplate parsed;
  std::vector<WORD> t = b.words();
  ASSERT_TRUE(platform::user32::ParseDialogTemplate(t.data(), t.size() * 2, 1254, &parsed));
  EXPECT_EQ(parsed.title, "T\xFCm\xFCne ha&y\xFDr ?");  // a character 1254 lacks is "?"
  EXPECT_EQ(parsed.items[0].title.text, "\xFD");
}

TEST_F(Dialogs, WithoutAScreenTheDialogFails) {
  int status = RunWithoutTerminal([this] {
    INT_PTR r = Run();
    return r == -1 && g.dialog == nullptr ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(Dialogs, OnTheTerminalKeysPressButtons) {
  struct Case {
    std::vector<std::string> keys;
    int result;
  } cases[] = {
      {{"\r"}, IDYES},      {{"\t", "\r"}, kYesAll}, {{"\t", "\t", " "}, IDNO},  // the static text is no stop
      {{"n"}, IDNO},        {{"A"}, kYesAll},        {{"o"}, kNoAll},
      {{"\x1b"}, IDCANCEL}, {{"\x03"}, IDCANCEL},  // the close box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    g = Observed{};
    PtyChild child([this] { return static_cast<int>(Run()) % 256; });
    int frames = 1;
    for (const std::string& k : c.keys) {
      ASSERT_TRUE(child.WaitFor("Caption", frames));
      child.Send(k);
      ++frames;
    }
    EXPECT_EQ(child.Wait(), c.result % 256);
    if (c.keys.size() == 2 && c.result == kYesAll) {
      std::string plain = Plain(child.Output());
      EXPECT_NE(plain.find("+- Caption -"), std::string::npos) << plain;
      EXPECT_NE(plain.find("|  The file "), std::string::npos) << plain;
      EXPECT_NE(plain.find("|  C:\\X is protected "), std::string::npos) << plain;
      size_t first = plain.find("[ Yes ]");
      ASSERT_NE(first, std::string::npos) << plain;
      EXPECT_NE(plain.find("[ Yes to all ]", first), std::string::npos) << plain;
      EXPECT_NE(child.Output().find("Yes to \x1b[4m"
                                    "a\x1b[24mll"),
                std::string::npos);
    }
  }
}

// Screen captures of the four-button prompt: what a terminal of each width shows, after
// interpreting what the dialog wrote, against the pictures in captures/. Below about 50 columns
// the button row no longer fits and wraps.
TEST_F(Dialogs, ScreenCapturesOfThePromptAtEveryWidth) {
  struct Prompt {
    const char* name;
    unsigned codepage;
    const char* texts[5];
    const char* message;
  } prompts[] = {
      {"english",
       1252,
       {"Sample Tools Uninstall", "&Yes", "Yes to &all", "&No", "N&o to all"},
       "The following file is write-protected:\nC:\\Program Files\\Sample Tools\\README.TXT\nDo you want to delete "
       "it?"},
      {"turkish",
       1254,
       {"T\xFCrk\xE7"
        "e Ara\xE7lar Kald\xFDrma",
        "&Evet", "T\xFCm\xFCne e&vet", "&Hay\xFDr", "T\xFCm\xFCne ha&y\xFDr"},
       "A\xFE"
       "a\xF0\xFD"
       "daki dosya yazmay\xFD engelledi:\nC:\\Program Files\\Turkce Araclar\\BENIOKU.TXT\nOnu "
       "silmek istiyor musunuz?"},
  };
  for (const Prompt& p : prompts) {
    platform::MachineOptions options;
    options.codepage = p.codepage;
    platform::testing::TempMachine machine(options);
    for (unsigned short width : {80, 60, 40, 30, 20}) {
      std::string name = std::string("prompt-") + p.name + "-" + std::to_string(width);
      SCOPED_TRACE(name);
      g = Observed{};
      std::copy(std::begin(p.texts), std::end(p.texts), g.texts);
      // Tab moves the focus to Yes to all, which Enter then presses, as a focused push button is
      // the default one.
      TerminalScreen s = ShowOnTerminal([&] { return static_cast<int>(Run(nullptr, PromptTemplate(), p.message)); },
                                        width, "xterm", {{"\t"}, {"\r"}});
      EXPECT_EQ(s.status, kYesAll % 256);
      EXPECT_EQ(s.unknown, std::vector<std::string>{});
      EXPECT_EQ(CompareCapture(name, Pictures(s)), "");
      EXPECT_EQ(CompareWithIndependentTerminal(s), "");
    }
  }
}

}  // namespace

namespace platform {

ResourceTable ExecutableResources() {
  static const ResourceEntry entries[] = {
      {5, 109, 1033, static_cast<DWORD>(ResourceDialog().size() * 2),
       reinterpret_cast<const BYTE*>(ResourceDialog().data())},
      {14, 800, 1033, sizeof kIconGroup, kIconGroup},
      {14, 801, 1033, sizeof kDamagedIconGroup, kDamagedIconGroup},
  };
  return {entries, 3};
}

}  // namespace platform
