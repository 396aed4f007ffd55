// SPDX-License-Identifier: MIT
// The thread's message queue and the sending of messages: PostMessageA and PostQuitMessage fill
// the queue, GetMessageA and DispatchMessageA empty it, SendMessageA calls a window procedure
// directly. One thread does everything, so when the queue is empty and no quit is pending
// nothing can ever post: GetMessageA then reports a deadlock instead of waiting for ever.
#include <cstdio>
#include <deque>

#include <nlohmann/json.hpp>

#include "platform/core/transcript.h"
#include "platform/user32/queue.h"
#include "platform/user32/window.h"

namespace platform::user32 {
namespace {

// Keeps a thread's posted messages in arrival order and hands them to window procedures. A posted
// message waits until GetMessageA or DispatchPending takes it out, while a sent one bypasses the
// list and runs the procedure before returning. PostQuitMessage sets a flag beside the list
// instead of adding an entry, so GetMessageA reports that quit only when no posted message matches
// its filter.
struct Queue {
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
};

thread_local Queue t_queue;

// A window filter admits the window's children too, and a range of 0 to 0 lets every message
// through.
bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter != nullptr && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  t_queue.posted.push_back(m);
  return true;
}

}  // namespace

// Messages posted by the procedures it calls are dispatched in the same run. The quit flag is read
// but not cleared, so a later GetMessageA still reports it.
bool DispatchPending() {
  while (!t_queue.posted.empty()) {
    MSG m = t_queue.posted.front();
    // Removed before the dispatch, because the procedure may itself post or take messages and so
    // change the queue.
    t_queue.posted.pop_front();
    DispatchMessageA(&m);
  }
  return !t_queue.quit;
}

const char* MessageName(UINT message, char (&scratch)[8]) {
  switch (message) {
    case WM_FONTCHANGE: return "WM_FONTCHANGE";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_NULL: return "WM_NULL";
    // The mask keeps four digits: 0x12345 prints as 0x2345, six characters and the terminator,
    // which fit in eight. The result may point into `scratch`, so it lasts no longer than that
    // buffer.
    default: std::snprintf(scratch, sizeof scratch, "0x%04X", message & 0xFFFFu); return scratch;
  }
}

}  // namespace platform::user32

using namespace platform::user32;

extern "C" {

void WINAPI PostQuitMessage(int exitCode) {
  t_queue.quit = true;
  t_queue.quitCode = exitCode;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) Post(h, message, wParam, lParam);
    return TRUE;
  }
  // A null window is accepted and queued; DispatchMessageA later drops such a message.
  if (window != nullptr && FindWindowRecord(window) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return Post(window, message, wParam, lParam);
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (window != nullptr && FindWindowRecord(window) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  // Oldest match first; messages the filter passes over keep their place.
  for (auto it = t_queue.posted.begin(); it != t_queue.posted.end(); ++it) {
    if (Matches(*it, window, first, last)) {
      *msg = *it;
      t_queue.posted.erase(it);
      return msg->message != WM_QUIT;
    }
  }
  if (t_queue.quit) {
    // Cleared so that one PostQuitMessage ends one loop.
    t_queue.quit = false;
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(t_queue.quitCode);
    return FALSE;
  }
  SetLastError(ERROR_POSSIBLE_DEADLOCK);
  return -1;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
  WPARAM key = msg->wParam;
  char c = 0;
  if (key >= 'A' && key <= 'Z') c = static_cast<char>(key - 'A' + 'a');
  else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB)
    c = static_cast<char>(key);
  if (c == 0) return FALSE;
  // Queued behind whatever is already waiting, so WM_CHAR arrives through a later GetMessageA.
  Post(msg->hwnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), msg->lParam);
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  Window* w = FindWindowRecord(msg->hwnd);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) {
      // Looked up at each turn, since a procedure called earlier in the loop may have destroyed
      // this window.
      Window* w = FindWindowRecord(h);
      if (w != nullptr) w->proc(h, message, wParam, lParam);
    }
    char scratch[8];
    nlohmann::ordered_json line;
    line["kind"] = "broadcast";
    line["message"] = MessageName(message, scratch);
    platform::AppendTranscript(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return TRUE;
  }
  Window* w = FindWindowRecord(window);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return w->proc(window, message, wParam, lParam);
}

}  // extern "C"
