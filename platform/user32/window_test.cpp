// SPDX-License-Identifier: MIT
// Conformance of window classes, windows and messages: each case states what Win32 documents,
// with the last error checked after a 0xdeadbeef sentinel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/testing/testing.h"
#include "platform/user32/window.h"
#include "windows.h"

namespace {

// What the test window procedure saw, in order.
std::vector<std::pair<HWND, UINT>> g_seen;
// RecordingProc's answer to WM_CREATE: 0 lets the creation go on, -1 refuses it. SetUp puts it
// back to 0, so a test may change it freely.
LRESULT g_createResult = 0;
// FALSE makes RecordingProc refuse at WM_NCCREATE; with TRUE that message goes on to
// DefWindowProcA.
BOOL g_ncCreateResult = TRUE;

// Records a message before answering it, so a message that refuses a creation is in g_seen too.
// WM_CREATE is answered here from g_createResult; the rest ends in DefWindowProcA, which is what
// lets the text, font and close cases test the default handling.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({window, message});
  if (message == WM_NCCREATE && !g_ncCreateResult) return FALSE;
  if (message == WM_CREATE) return g_createResult;
  return DefWindowProcA(window, message, wParam, lParam);
}

// Gives each case a freshly registered class whose procedure is RecordingProc, and clears away
// windows and class afterwards. The tables behind the handles are process-wide, so a leftover
// would show up in the next case.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_createResult = 0;
    g_ncCreateResult = TRUE;
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = kClass;
    atom_ = RegisterClassA(&wc);
    // A fatal failure in SetUp makes gtest skip the test body, so no case runs without its class.
    ASSERT_NE(atom_, 0);
  }
  // Windows go before the class, because a class that still has windows refuses to be
  // unregistered. TopLevelWindows returns its own vector, so the loop is not disturbed while
  // DestroyWindow changes the live table. A handle that went down with its owner earlier in the
  // loop merely makes DestroyWindow fail.
  void TearDown() override {
    for (HWND h : platform::user32::TopLevelWindows()) DestroyWindow(h);
    UnregisterClassA(kClass, nullptr);
  }
  // Makes a window with neither parent nor owner. WS_OVERLAPPEDWINDOW does not include WS_VISIBLE,
  // so the window starts hidden, which EnableAndShow relies on.
  HWND Top(const char* title = "top") {
    return CreateWindowExA(0, kClass, title, WS_OVERLAPPEDWINDOW, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                           nullptr, nullptr);
  }
  // For a child window the menu argument carries the control identifier. The int is widened to
  // pointer size before it is cast to HMENU.
  HWND Child(HWND parent, int id) {
    return CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  // Filters g_seen by handle and keeps the order. The handle is compared as a plain value, so this
  // works for a window that is already destroyed.
  std::vector<UINT> MessagesTo(HWND h) {
    std::vector<UINT> out;
    for (auto& [w, m] : g_seen)
      if (w == h) out.push_back(m);
    return out;
  }
  static constexpr const char* kClass = "TestWindowClass";
  ATOM atom_ = 0;
};

// The first registration is the one in SetUp; the name here differs from kClass in case alone.
TEST_F(Windows, RegisteringAClassTwiceFails) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "testwindowCLASS";  // class names are compared without regard to case
  SetLastError(0xdeadbeef);
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(RegisterClassA(nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Takes the class through its states: refused while a window lives, removed once the window is
// gone, then unknown. The class registered again at the end, and its window, are left to TearDown.
TEST_F(Windows, UnregisterClass) {
  HWND h = Top();
  ASSERT_NE(h, nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(UnregisterClassA(kClass, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassA(kClass, nullptr));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(UnregisterClassA(kClass, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  // Registered again, the class gets a working atom: a window can be made by the atom.
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = kClass;
  ATOM atom = RegisterClassA(&wc);
  ASSERT_NE(atom, 0);
  // MAKEINTATOM passes the atom's number in place of a name pointer.
  HWND byAtom = CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(byAtom, nullptr);
}

TEST_F(Windows, CreationFailures) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

  // A parent handle that names no window and a missing parent, tried next, are told apart by their
  // error codes.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(
      CreateWindowExA(0, kClass, "", WS_CHILD, 0, 0, 1, 1, reinterpret_cast<HWND>(0x1234), nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateWindowExA(0, kClass, "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);

  // Makes the first window creation from here on fail. The checks up to ResetHostCalls are
  // EXPECTs, which carry on after a failure, so the reset is reached and later cases are not
  // affected.
  platform::FailNthCall(platform::HC_WINDOW, 1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(g_seen.empty());  // nothing was sent for a window that was never made
  EXPECT_NE(Top(), nullptr);    // only that one call failed
  platform::ResetHostCalls();
}

// Covers a creation that succeeds, one refused at WM_CREATE and one refused at WM_NCCREATE. A
// refused creation returns null, so the handle the window had for a while is taken from g_seen.
TEST_F(Windows, CreationSendsNcCreateThenCreateAndEitherCanRefuse) {
  HWND h = Top("hello");
  ASSERT_NE(h, nullptr);
  // The whole list is compared, so a further message sent during creation would fail this too.
  EXPECT_EQ(MessagesTo(h), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  char text[16];
  EXPECT_EQ(GetWindowTextA(h, text, sizeof text), 5);
  EXPECT_STREQ(text, "hello");

  g_seen.clear();
  g_createResult = -1;
  EXPECT_EQ(Top(), nullptr);
  // Must be an ASSERT, since the lines below index the first three entries.
  ASSERT_GE(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].second, static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(g_seen[1].second, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(g_seen[2].second, static_cast<UINT>(WM_DESTROY));
  EXPECT_FALSE(IsWindow(g_seen[0].first));

  g_seen.clear();
  // Accepts WM_CREATE again, so that the refusal can come from WM_NCCREATE alone.
  g_createResult = 0;
  g_ncCreateResult = FALSE;
  EXPECT_EQ(Top(), nullptr);
  EXPECT_FALSE(IsWindow(g_seen[0].first));
}

// The tree is top with children a and b, and grandchild under a. WM_DESTROY goes depth first: top,
// a, grandchild, b.
TEST_F(Windows, DestroyWindowSendsDestroyToTheWindowAndItsChildren) {
  HWND top = Top();
  HWND a = Child(top, 1);
  HWND b = Child(top, 2);
  HWND grandchild = Child(a, 3);
  // Drops the creation messages, so that what follows comes from DestroyWindow.
  g_seen.clear();
  EXPECT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> destroys;
  for (auto& s : g_seen)
    if (s.second == WM_DESTROY) destroys.push_back(s);
  // Top down: the window first, then each child before its own children.
  ASSERT_EQ(destroys.size(), 4u);
  EXPECT_EQ(destroys[0].first, top);
  EXPECT_EQ(destroys[1].first, a);
  EXPECT_EQ(destroys[2].first, grandchild);
  EXPECT_EQ(destroys[3].first, b);
  // WM_NCDESTROY for the top window comes after everything sent to its descendants, so a parent's
  // procedure can still run once its children have finished.
  EXPECT_EQ(g_seen.back(), std::make_pair(top, static_cast<UINT>(WM_NCDESTROY)));  // the last of all
  for (HWND h : {top, a, b, grandchild}) EXPECT_FALSE(IsWindow(h));

  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, DestroyingAnOwnerDestroysWhatItOwns) {
  HWND owner = Top();
  // Without WS_CHILD the parent argument names an owner, so the new window is top-level and not in
  // the owner's child list.
  HWND owned = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 1, 1, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(owned));
}

// The children are linked in creation order, a (10), b (20), c (30), and a step past either end
// gives null.
TEST_F(Windows, TreeNavigation) {
  HWND top = Top();
  HWND a = Child(top, 10);
  HWND b = Child(top, 20);
  HWND c = Child(top, 30);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDLAST), c);
  EXPECT_EQ(GetWindow(a, GW_OWNER), nullptr);  // a child has a parent, not an owner
  EXPECT_EQ(GetWindow(a, GW_CHILD), nullptr);
  EXPECT_EQ(GetParent(b), top);
  EXPECT_TRUE(IsChild(top, b));
  EXPECT_EQ(GetDlgItem(top, 20), b);
  EXPECT_EQ(GetDlgCtrlID(c), 30);

  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetDlgItem(top, 99), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
  SetLastError(0xdeadbeef);
  // Null is also a normal answer from GetWindow, so the last error is what shows a bad command or
  // a bad handle.
  EXPECT_EQ(GetWindow(top, 77), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_GW_COMMAND);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetWindow(reinterpret_cast<HWND>(0x4444), GW_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  // Taking out the middle sibling must join its neighbours: the window after a is now c.
  DestroyWindow(b);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
}

TEST_F(Windows, EnableAndShow) {
  HWND h = Top();
  EXPECT_TRUE(IsWindowEnabled(h));
  g_seen.clear();
  // EnableWindow returns whether the window was disabled before the call, not whether the call
  // worked.
  EXPECT_FALSE(EnableWindow(h, FALSE));  // it was enabled
  EXPECT_FALSE(IsWindowEnabled(h));
  EXPECT_TRUE(EnableWindow(h, FALSE));  // it was disabled; nothing changes, nothing sent
  // Two calls, one message: WM_ENABLE is sent when the state changes, and the second call changed
  // nothing.
  EXPECT_EQ(MessagesTo(h), (std::vector<UINT>{WM_ENABLE}));
  EXPECT_TRUE(EnableWindow(h, TRUE));
  EXPECT_TRUE(IsWindowEnabled(h));

  EXPECT_FALSE(IsWindowVisible(h));
  // ShowWindow returns whether the window was visible before, hence FALSE here and TRUE for the
  // hide that follows.
  EXPECT_FALSE(ShowWindow(h, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(h));

  HWND bad = reinterpret_cast<HWND>(0x5554);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(IsWindowEnabled(bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  SetLastError(0xdeadbeef);
  // FALSE is also the answer for a window that was enabled, so the last error is needed to tell a
  // bad handle from success.
  EXPECT_FALSE(EnableWindow(bad, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, DefWindowProcTextFontAndClose) {
  HWND h = Top("");
  EXPECT_TRUE(SetWindowTextA(h, "a longer title"));
  // Room for four characters and the NUL.
  char small[5];
  EXPECT_EQ(GetWindowTextA(h, small, sizeof small), 4);  // cut to fit, terminated
  EXPECT_STREQ(small, "a lo");
  // The length is that of the stored text, 14 characters, although the copy above was cut to 4.
  EXPECT_EQ(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0), 14);
  // A null text leaves the window with an empty one.
  EXPECT_TRUE(SetWindowTextA(h, nullptr));
  EXPECT_EQ(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0), 0);

  HWND child = Child(h, 7);
  EXPECT_TRUE(SetDlgItemTextA(h, 7, "item"));
  char text[8];
  EXPECT_EQ(GetDlgItemTextA(h, 7, text, sizeof text), 4u);
  EXPECT_STREQ(text, "item");
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(SetDlgItemTextA(h, 8, "none"));
  EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);

  HFONT font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // 0 means that no font has been set yet.
  EXPECT_EQ(SendMessageA(child, WM_GETFONT, 0, 0), 0);
  SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)), font);
  EXPECT_EQ(SendMessageA(h, WM_GETFONT, 0, 0), 0);  // stored per window

  // The default answer to WM_CLOSE is to destroy the window, and its child goes with it.
  SendMessageA(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(IsWindow(child));
}

// The queue holds three posted messages and a pending quit. They are taken out by range, then in
// order, until the quit and finally the empty queue are reached.
TEST_F(Windows, PostedMessagesComeBackInOrderAndQuitEndsTheLoop) {
  HWND h = Top();
  EXPECT_TRUE(PostMessageA(h, WM_USER + 1, 11, 12));
  // Posted to the thread and not to a window, so it comes back with a null hwnd.
  EXPECT_TRUE(PostMessageA(nullptr, WM_USER + 2, 0, 0));
  EXPECT_TRUE(PostMessageA(h, WM_USER + 3, 0, 0));
  // Asked for while three messages still wait; it must not overtake them.
  PostQuitMessage(42);
  MSG msg;
  // A range picks the later message first; what is left keeps its order.
  ASSERT_EQ(GetMessageA(&msg, nullptr, WM_USER + 3, WM_USER + 3), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(msg.hwnd, h);
  EXPECT_EQ(msg.wParam, 11u);
  g_seen.clear();
  // GetMessageA hands the message to the caller alone; the window procedure sees it once it is
  // dispatched.
  DispatchMessageA(&msg);
  EXPECT_EQ(MessagesTo(h), (std::vector<UINT>{WM_USER + 1}));
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_EQ(msg.hwnd, nullptr);
  // The quit comes after every posted message, carrying the exit code.
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 42u);
  // Nothing left and nothing that could post: an error, not a wait for ever.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_POSSIBLE_DEADLOCK);
}

TEST_F(Windows, MessageErrors) {
  MSG msg;
  HWND bad = reinterpret_cast<HWND>(0x6664);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(PostMessageA(bad, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetMessageA(&msg, bad, 0, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  SetLastError(0xdeadbeef);
  // 0 is also a valid result of a message, so the last error has to be checked.
  EXPECT_EQ(SendMessageA(bad, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, DestroyPostsQuitThroughTheProcedureAndTheLoopEnds) {
  // The shape of a program's closing: its procedure posts the quit on WM_DESTROY.
  struct Local {
    // A static member function, because C++ allows no plain function inside a function body and a
    // WNDPROC can carry no object.
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
      if (m == WM_DESTROY) PostQuitMessage(0);
      return DefWindowProcA(w, m, wp, lp);
    }
  };
  WNDCLASSA wc{};
  wc.lpfnWndProc = Local::Proc;
  wc.lpszClassName = "QuitOnDestroy";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND h = CreateWindowExA(0, "QuitOnDestroy", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(h);
  MSG msg;
  int loops = 0;
  int r;
  // The test is > 0 because GetMessageA returns -1 on an error, which would count as true. Keeping
  // r lets the check below tell a quit (0) from an error.
  while ((r = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    DispatchMessageA(&msg);
    ++loops;
  }
  EXPECT_EQ(r, 0);
  // WM_DESTROY was sent straight to the procedure and never queued, so the first GetMessageA
  // already returns the quit.
  EXPECT_EQ(loops, 0);
  UnregisterClassA("QuitOnDestroy", nullptr);
}

TEST_F(Windows, TranslateMessageMakesCharactersOfKeys) {
  HWND h = Top();
  MSG key{};
  key.hwnd = h;
  key.message = WM_KEYDOWN;
  // The virtual key code of a letter is its capital; with no Shift held the character is the small
  // one, 'a'.
  key.wParam = 'A';
  EXPECT_TRUE(TranslateMessage(&key));
  key.wParam = VK_LEFT;
  EXPECT_FALSE(TranslateMessage(&key));
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('a'));
}

// Top-level windows of a second class, counting the messages they get.
int g_fontChanges = 0;
// Counts across all windows of its class, so a broadcast is measured by the total.
LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_FONTCHANGE) ++g_fontChanges;
  return DefWindowProcA(w, m, wp, lp);
}

// Of the three Counting windows, a and its owned popup b are top-level and the third is a child,
// so the count must be 2. The window from Top shows that other classes are reached too.
TEST_F(Windows, BroadcastReachesEveryTopLevelWindowAndIsWrittenDown) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = "Counting";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND a = CreateWindowExA(0, "Counting", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExA(0, "Counting", "", WS_POPUP, 0, 0, 1, 1, a, nullptr, nullptr, nullptr);  // owned
  CreateWindowExA(0, "Counting", "", WS_CHILD, 0, 0, 1, 1, a, nullptr, nullptr, nullptr);  // a child: not reached
  ASSERT_NE(b, nullptr);
  HWND other = Top();
  platform::testing::TempFolder folder("broadcast");
  std::string transcript = folder.Path("transcript.jsonl");
  // Set just around the broadcast, so that the creations before it and the clean-up after it run
  // without a transcript.
  setenv("TIDALIX_TRANSCRIPT", transcript.c_str(), 1);
  g_fontChanges = 0;
  g_seen.clear();
  EXPECT_TRUE(SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0));
  unsetenv("TIDALIX_TRANSCRIPT");
  EXPECT_EQ(g_fontChanges, 2);
  EXPECT_EQ(MessagesTo(other), (std::vector<UINT>{WM_FONTCHANGE}));
  std::ifstream in(transcript);
  std::string line, rest;
  std::getline(in, line);
  // A second line must not exist: one broadcast is one record, however many windows it reached.
  EXPECT_FALSE(std::getline(in, rest));
  // Compared as parsed JSON, so spacing and key order do not matter.
  EXPECT_EQ(nlohmann::json::parse(line), nlohmann::json::parse(R"({"kind":"broadcast","message":"WM_FONTCHANGE"})"));
  // Takes b and the child down with it, so the class has no windows left and can be unregistered.
  // TearDown unregisters kClass alone.
  DestroyWindow(a);
  UnregisterClassA("Counting", nullptr);
}

// A plain TEST, as nothing here needs a window or the fixture's class.
TEST(Resources, CursorsIconsAndColours) {
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  // Loading the same system cursor twice gives the same handle.
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(4321)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), RGB(0, 0, 0));
}

}  // namespace
