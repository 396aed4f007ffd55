// SPDX-License-Identifier: MIT
// MessageBoxA on the three screens: the answers each style can give, the transcript line,
// captions, code-page texts, and the terminal driven through a pseudo-terminal. The owner
// disabled while the box is up is tested with the dialog's, in dialog_test.cpp.
#include <gtest/gtest.h>
#include <termios.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/testing/testing.h"
#include "platform/user32/box_testing.h"
#include "platform/user32/vt_testing.h"
#include "windows.h"

namespace {

using platform::user32::testing::CompareCapture;
using platform::user32::testing::CompareWithIndependentTerminal;
using platform::user32::testing::Pictures;
using platform::user32::testing::Plain;
using platform::user32::testing::PtyChild;
using platform::user32::testing::RunWithoutTerminal;
using platform::user32::testing::ScriptedScreen;
using platform::user32::testing::ShowOnTerminal;
using platform::user32::testing::TerminalScreen;

TEST(MessageBoxScripted, EachStyleTakesTheAnswersItsButtonsAllow) {
  struct Case {
    UINT style;
    const char* answer;
    int result;  // 0: the box cannot give that answer and fails
  } cases[] = {
      {MB_OK, "OK", IDOK},
      {MB_OK, "ENTER", IDOK},
      {MB_OK, "CLOSE", IDOK},  // a plain OK box can be closed, and that is its OK
      {MB_OK, "ESC", IDOK},
      {MB_OK, "CANCEL", 0},
      {MB_OK, "YES", 0},
      {MB_OKCANCEL | MB_ICONINFORMATION, "OK", IDOK},
      {MB_OKCANCEL | MB_ICONINFORMATION, "CANCEL", IDCANCEL},
      {MB_OKCANCEL | MB_ICONINFORMATION, "ESC", IDCANCEL},
      {MB_OKCANCEL | MB_ICONINFORMATION, "CLOSE", IDCANCEL},
      {MB_OKCANCEL | MB_ICONINFORMATION, "ENTER", IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, "ENTER", IDCANCEL},
      {MB_OKCANCEL, "NO", 0},
      {MB_YESNO | MB_ICONQUESTION, "YES", IDYES},
      {MB_YESNO | MB_ICONQUESTION, "NO", IDNO},
      {MB_YESNO | MB_ICONQUESTION, "ENTER", IDYES},
      {MB_YESNO | MB_DEFBUTTON2, "ENTER", IDNO},
      {MB_YESNO | MB_DEFBUTTON3, "ENTER", IDYES},  // past the last button: the first one
      {MB_YESNO, "ESC", 0},                        // no Cancel button: Esc does nothing
      {MB_YESNO, "CLOSE", 0},                      // and the close box is disabled
      {MB_YESNO, "OK", 0},
      {MB_YESNO, "YESALL", 0},
      {MB_YESNO, "NOALL", 0},
      {MB_YESNOCANCEL, "YES", IDYES},
      {MB_YESNOCANCEL, "NO", IDNO},
      {MB_YESNOCANCEL, "CANCEL", IDCANCEL},
      {MB_YESNOCANCEL, "ESC", IDCANCEL},
      {MB_YESNOCANCEL, "CLOSE", IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, "ENTER", IDCANCEL},
      {MB_RETRYCANCEL, "ENTER", IDRETRY},
      {MB_RETRYCANCEL, "ESC", IDCANCEL},
      {MB_ABORTRETRYIGNORE, "ENTER", IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, "ENTER", IDIGNORE},
      {MB_ABORTRETRYIGNORE, "ESC", 0},
      {MB_OK, "maybe", 0},
      {MB_OK, " ok ", IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " " + c.answer);
    ScriptedScreen screen(c.answer);
    ::testing::internal::CaptureStderr();
    SetLastError(0xdeadbeef);
    int result = MessageBoxA(nullptr, "text", "caption", c.style);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
      EXPECT_NE(err.find("cannot answer"), std::string::npos) << err;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    } else {
      EXPECT_EQ(err, "");
    }
    auto lines = screen.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["kind"], "messagebox");
    EXPECT_EQ(lines[0]["owner"], false);
    EXPECT_EQ(lines[0]["caption"], "caption");
    EXPECT_EQ(lines[0]["text"], "text");
    EXPECT_EQ(lines[0]["style"], c.style);
    EXPECT_EQ(lines[0]["answer"], c.result);
    // How it was answered: by the key's name where the word is one, else by a button.
    std::string word = c.answer;
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const char* by = word == "ESC" ? "escape" : word == "CLOSE" ? "close" : word == "ENTER" ? "enter" : "button";
    if (c.result == 0) EXPECT_TRUE(lines[0]["by"].is_null());
    else EXPECT_EQ(lines[0]["by"], by);
  }
}

TEST(MessageBoxScripted, TheLineHasTheNamedFieldsFirstAndThePlatformsButtonLabels) {
  ScriptedScreen screen("NO");
  EXPECT_EQ(MessageBoxA(nullptr, "q", "c", MB_YESNOCANCEL), IDNO);
  auto line = screen.Lines().at(0);
  std::vector<std::string> keys;
  for (auto& [k, v] : line.items()) keys.push_back(k);
  ASSERT_GE(keys.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6),
            (std::vector<std::string>{"kind", "owner", "caption", "text", "style", "answer"}));
  EXPECT_EQ(line["buttons"], nlohmann::ordered_json::parse(R"(["&Yes","&No","Cancel"])"));
}

TEST(MessageBoxScripted, AnswersAreTakenInTurnAndAUsedUpListFails) {
  ScriptedScreen screen("OK, cancel");
  EXPECT_EQ(MessageBoxA(nullptr, "1", "c", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "2", "c", MB_OKCANCEL), IDCANCEL);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "3", "c", MB_OKCANCEL), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no answer left"), std::string::npos);
  auto lines = screen.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2]["text"], "3");
  EXPECT_EQ(lines[2]["answer"], 0);
}

TEST(MessageBoxScripted, EmptyAnswerListIsStillTheScriptedScreenAndFailsAtOnce) {
  ScriptedScreen screen("");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OK), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(screen.Lines().at(0)["screen"], "scripted");
}

TEST(MessageBoxScripted, CaptionsAndStyles) {
  ScriptedScreen screen("OK,OK,OK,OK");
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "t", "", MB_OK), IDOK);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(MessageBoxA(nullptr, "t", "c", 0x0F), 0);  // no such type of box
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MSGBOX_STYLE);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x7774), "t", "c", MB_OK), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  auto lines = screen.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["caption"], "Error");  // the platform's default caption
  EXPECT_EQ(lines[0]["text"], "");
  EXPECT_EQ(lines[1]["caption"], "");  // an empty caption stays empty
  // Neither failed call used up an answer.
  EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_OK), IDOK);
}

TEST(MessageBoxScripted, TextsAreConvertedFromTheMachinesCodePage) {
  platform::MachineOptions options;
  options.codepage = 1254;
  platform::testing::TempMachine machine(options);
  ScriptedScreen screen("YES");
  EXPECT_EQ(MessageBoxA(nullptr,
                        "A\xFE"
                        "a\x11\xFD\nb",
                        "Kald\xFDr", MB_YESNO),
            IDYES);
  auto line = screen.Lines().at(0);
  EXPECT_EQ(line["caption"], "Kald\xC4\xB1r");
  EXPECT_EQ(line["text"],
            "A\xC5\x9F"
            "a\x11\xC4\xB1\nb");  // line breaks and control bytes kept
}

TEST(MessageBoxNone, WithoutTerminalOrScriptTheBoxFails) {
  EXPECT_EQ(RunWithoutTerminal([] { return MessageBoxA(nullptr, "t", "c", MB_OKCANCEL) == 0 ? 0 : 1; }), 0);
}

// Runs a box on a pseudo-terminal, sends the keys one by one (each after the box is drawn
// again) and gives the exit status: the answer, plus 100 when the terminal was not left in the
// mode it had.
struct TerminalRun {
  int status;
  std::string drawn;
};

TerminalRun RunOnTerminal(UINT style, const std::vector<std::string>& keys) {
  PtyChild child([style] {
    int fd = open("/dev/tty", O_RDWR);
    termios before{}, after{};
    tcgetattr(fd, &before);
    int answer = MessageBoxA(nullptr, "First line\nSecond line", "The caption", style);
    tcgetattr(fd, &after);
    bool same = before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag;
    return answer + (same ? 0 : 100);
  });
  int frames = 1;
  for (const std::string& k : keys) {
    EXPECT_TRUE(child.WaitFor("The caption", frames));
    child.Send(k);
    ++frames;
  }
  int status = child.Wait();
  return {status, child.Output()};
}

TEST(MessageBoxTerminal, KeysChooseTheAnswer) {
  struct Case {
    UINT style;
    std::vector<std::string> keys;
    int result;
  } cases[] = {
      {MB_YESNOCANCEL, {"\r"}, IDYES},
      {MB_YESNOCANCEL, {"\t", "\r"}, IDNO},
      {MB_YESNOCANCEL, {"\x1b[C", "\x1b[C", " "}, IDCANCEL},
      {MB_YESNOCANCEL, {"\x1b[D", "\r"}, IDCANCEL},  // left from the first wraps round
      {MB_YESNOCANCEL, {"n"}, IDNO},
      {MB_YESNOCANCEL, {"Y"}, IDYES},
      {MB_YESNOCANCEL, {"\x1b"}, IDCANCEL},
      {MB_YESNO, {"\x1b", "x", "n"}, IDNO},  // Esc and an unknown letter do nothing here
      {MB_OKCANCEL | MB_DEFBUTTON2, {"\r"}, IDCANCEL},
      {MB_OK, {"\x1b"}, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.keys.size()));
    TerminalRun run = RunOnTerminal(c.style, c.keys);
    EXPECT_EQ(run.status, c.result);
  }
}

TEST(MessageBoxTerminal, DrawsAFrameWithCaptionTextButtonsAccessKeysAndFocus) {
  TerminalRun run = RunOnTerminal(MB_YESNOCANCEL, {"\t", "\r"});
  EXPECT_EQ(run.status, IDNO);
  std::string plain = Plain(run.drawn);
  EXPECT_NE(plain.find("+- The caption -"), std::string::npos) << plain;
  EXPECT_NE(plain.find("|  First line "), std::string::npos) << plain;
  EXPECT_NE(plain.find("|  Second line "), std::string::npos) << plain;
  // First drawn with the focus on Yes, then on No after Tab.
  size_t first = plain.find("[ Yes ]");
  ASSERT_NE(first, std::string::npos) << plain;
  EXPECT_NE(plain.find("[ No ]", first), std::string::npos) << plain;
  EXPECT_NE(run.drawn.find("\x1b[4mY\x1b[24mes"), std::string::npos);
  EXPECT_NE(run.drawn.find("\x1b[4mN\x1b[24mo"), std::string::npos);
  EXPECT_NE(plain.find("Cancel"), std::string::npos);
}

TEST(MessageBoxTerminal, TextsAreShownInUtf8FromTheCodePage) {
  platform::MachineOptions options;
  options.codepage = 1252;
  platform::testing::TempMachine machine(options);
  PtyChild child([] { return MessageBoxA(nullptr, "caf\xE9", "\x80uro", MB_OK); });
  ASSERT_TRUE(child.WaitFor("uro"));
  child.Send("\r");
  EXPECT_EQ(child.Wait(), IDOK);
  EXPECT_NE(child.Output().find("caf\xC3\xA9"), std::string::npos);
  EXPECT_NE(child.Output().find("\xE2\x82\xACuro"), std::string::npos);
}

TEST(MessageBoxTerminal, ASignalThatEndsTheProcessLeavesTheTerminalAsFound) {
  PtyChild child([] { return MessageBoxA(nullptr, "t", "ended", MB_OK); });
  ASSERT_TRUE(child.WaitFor("ended"));
  EXPECT_EQ(child.LocalModes() & (ICANON | ECHO), 0u);  // raw while the box is up
  child.Kill(SIGTERM);
  EXPECT_EQ(child.Wait(), -1);
  EXPECT_EQ(child.LocalModes() & (ICANON | ECHO), static_cast<unsigned>(ICANON | ECHO));
}

TEST(MessageBoxTerminal, ATerminalThatGoesAwayFailsTheBox) {
  PtyChild child([] { return MessageBoxA(nullptr, "t", "gone", MB_OK) == 0 ? 7 : 1; });
  ASSERT_TRUE(child.WaitFor("gone"));
  child.Send("\x04");  // end of input
  EXPECT_EQ(child.Wait(), 7);
}

// Screen captures: what a terminal of each width shows of a box, after interpreting what the
// box wrote, against the pictures in captures/. The texts come in the machine's code page and
// the standard buttons in its language.
struct BoxText {
  const char* name;
  unsigned codepage;
  const char* language;
  const char* caption;
  const char* text;
  UINT style;
};
const BoxText kBoxTexts[] = {
    {"ascii", 1252, "en", "Sample Tools Uninstall",
     "This removes Sample Tools and all of its parts from your computer.\nPress OK to go on, or Cancel to keep it.",
     MB_OKCANCEL | MB_ICONINFORMATION},
    // Shift-JIS: two columns a character, and no blanks to wrap at.
    {"cp932", 932, "ja", "\x83\x54\x83\x93\x83\x76\x83\x8B\x20\x83\x63\x81\x5B\x83\x8B\x82\xCC\x8D\xED\x8F\x9C",
     "\x83\x54\x83\x93\x83\x76\x83\x8B\x20\x83\x63\x81\x5B\x83\x8B\x82\xC6\x82\xBB\x82\xCC\x82\xB7\x82\xD7"
     "\x82\xC4\x82\xCC\x95\x94\x95\x69\x82\xF0\x82\xB1\x82\xCC\x83\x52\x83\x93\x83\x73\x83\x85\x81\x5B\x83\x5E"
     "\x81\x5B\x82\xA9\x82\xE7\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB7\x81\x42\x82\xE6\x82\xEB\x82\xB5\x82\xA2"
     "\x82\xC5\x82\xB7\x82\xA9\x81\x48",
     MB_YESNO | MB_ICONQUESTION},
    // Code page 1254, and the Turkish standard buttons "Tamam" and "Iptal" with a dotted capital I.
    {"turkish", 1254, "tr", "\xD6rnek Ara\xE7lar\xFD Kald\xFDr",
     "\xD6rnek Ara\xE7lar ve t\xFCm par\xE7"
     "alar\xFD bilgisayar\xFDn\xFDzdan kald\xFDr\xFDlacak. Devam etmek i\xE7in "
     "Tamam'a bas\xFDn.",
     MB_OKCANCEL | MB_ICONWARNING},
};
const unsigned short kWidths[] = {80, 60, 40, 30, 20};

int ShowBox(const BoxText& t) { return MessageBoxA(nullptr, t.text, t.caption, t.style); }

TEST(MessageBoxTerminal, ScreenCapturesAtEveryWidth) {
  for (const BoxText& t : kBoxTexts) {
    platform::MachineOptions options;
    options.codepage = t.codepage;
    options.language = t.language;
    platform::testing::TempMachine machine(options);
    for (unsigned short width : kWidths) {
      std::string name = std::string("messagebox-") + t.name + "-" + std::to_string(width);
      SCOPED_TRACE(name);
      TerminalScreen s = ShowOnTerminal([&] { return ShowBox(t); }, width, "xterm", {{"\r"}});
      EXPECT_EQ(s.status, t.style & MB_YESNO ? IDYES : IDOK);
      EXPECT_EQ(s.unknown, std::vector<std::string>{});
      std::string differs = CompareCapture(name, Pictures(s));
      EXPECT_EQ(differs, "");
      EXPECT_EQ(CompareWithIndependentTerminal(s), "");
    }
  }
}

// Drawn again: the focus moved by Tab, a resize while the box is up, and a terminal that takes
// no attributes, where each drawing follows the one before; and boxes one after the other, the
// second drawn where the first was, after some output of the program.
TEST(MessageBoxTerminal, ScreenCapturesOfARedrawnBox) {
  const BoxText& ascii = kBoxTexts[0];
  auto twoBoxes = [] {
    const char before[] = "removing Sample Tools\r\n";
    (void)!write(1, before, sizeof before - 1);
    int first = MessageBoxA(nullptr, "Remove it?", "First", MB_YESNO);
    return first == IDYES ? MessageBoxA(nullptr, "It is gone.", "Second", MB_OK) : 0;
  };
  struct Case {
    const char* name;
    const char* term;
    std::vector<platform::user32::testing::TerminalStep> steps;
    int result;
    bool two = false;
  } cases[] = {
      {"messagebox-tab", "xterm", {{"\t"}, {"\r"}}, IDCANCEL},
      {"messagebox-resize-80-to-30", "xterm", {{"", 30}, {"\r"}}, IDOK},
      {"messagebox-resize-30-to-80", "xterm", {{"", 80}, {"\r"}}, IDOK},
      {"messagebox-dumb-tab", "dumb", {{"\t"}, {"\r"}}, IDCANCEL},
      {"messagebox-one-after-another", "xterm", {{"y"}, {"\r"}}, IDOK, true},
      {"messagebox-dumb-one-after-another", "dumb", {{"y"}, {"\r"}}, IDOK, true},
  };
  platform::testing::TempMachine machine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned short width = std::string(c.name) == "messagebox-resize-30-to-80" ? 30 : 80;
    TerminalScreen s = ShowOnTerminal([&] { return c.two ? twoBoxes() : ShowBox(ascii); }, width, c.term, c.steps);
    EXPECT_EQ(s.status, c.result);
    EXPECT_EQ(s.unknown, std::vector<std::string>{});
    if (std::string(c.term) == "dumb") {
      EXPECT_EQ(s.output.find('\x1b'), std::string::npos) << "no escapes for TERM=dumb";
    }
    EXPECT_EQ(CompareCapture(c.name, Pictures(s)), "");
    EXPECT_EQ(CompareWithIndependentTerminal(s), "");
  }
}

}  // namespace
