// SPDX-License-Identifier: MIT
// Test helpers of user32: a scripted screen with a transcript file, and a child process on a
// pseudo-terminal for the terminal screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testing/testing.h"
#include "platform/user32/vt_testing.h"

namespace platform::user32::testing {

// Sets TIDALIX_ANSWERS (or unsets it for nullptr) and a fresh TIDALIX_TRANSCRIPT for its
// lifetime, restoring both after.
class ScriptedScreen {
 public:
  explicit ScriptedScreen(const char* answers);
  ~ScriptedScreen();
  ScriptedScreen(const ScriptedScreen&) = delete;
  ScriptedScreen& operator=(const ScriptedScreen&) = delete;
  // The transcript lines written so far, parsed.
  std::vector<nlohmann::ordered_json> Lines() const;

 private:
  platform::testing::TempFolder dir_{"user32"};
  std::string file_;
};

// A child process on a pseudo-terminal of its own (its controlling terminal), running `body`
// with TIDALIX_ANSWERS unset; the child's exit status is what body returns. The terminal has
// the size given, or none (0 columns) that the child can read.
class PtyChild {
 public:
  explicit PtyChild(const std::function<int()>& body, unsigned short columns = 0, unsigned short rows = 0);
  ~PtyChild();
  // Reads what the child drew until `needle` has appeared `times` times in all output so far,
  // or 10 seconds pass; returns whether it did.
  bool WaitFor(const std::string& needle, int times = 1);
  void Send(const std::string& keys);
  // Waits for the child's exit status (-1 when it did not exit normally).
  int Wait();
  const std::string& Output() const { return output_; }
  // The terminal's local modes (c_lflag) as the child's side has them now.
  unsigned LocalModes() const;
  void Kill(int signo);
  // Gives the terminal a new size, which signals the child as a terminal window does.
  void Resize(unsigned short columns, unsigned short rows);

 private:
  int master_ = -1;
  int pid_ = -1;
  std::string output_;
};

// Runs `body` in a child process that has no controlling terminal and no TIDALIX_ANSWERS;
// returns its exit status.
int RunWithoutTerminal(const std::function<int()>& body);

// What a terminal shows of the boxes that `body` draws on a pseudo-terminal of `columns` x 24
// with TERM set to `term`: each step waits for the next drawing of a box to be complete, then
// sends its keys or gives the terminal its new width. The output is interpreted by a
// VirtualTerminal (vt_testing.h) of the same size throughout.
struct TerminalStep {
  std::string keys;             // sent to the box
  unsigned short resizeTo = 0;  // or, when not 0, the terminal's new width
};
struct TerminalScreen {
  int status = -1;                       // the child's exit status
  std::string capture;                   // VirtualTerminal::Capture() at the end
  std::string shown;                     // and when the last keys were sent, the box still up
  std::vector<std::string> unknown;      // what the virtual terminal did not know
  std::string output;                    // the bytes written, for a message
  unsigned short columns = 0, rows = 0;  // the terminal's size at the start
  std::vector<TerminalPart> parts;       // the bytes written between the changes of width
  std::vector<TerminalPart> shownParts;  // those written until `shown`
};
TerminalScreen ShowOnTerminal(const std::function<int()>& body, unsigned short columns, const char* term,
                              const std::vector<TerminalStep>& steps);

// Compares the capture with the screen an independent terminal emulator shows for the same
// bytes (IndependentCapture in vt_testing.h), at the end and while the box was up; the
// difference as a message, empty when they are the same.
std::string CompareWithIndependentTerminal(const TerminalScreen& screen);

// The picture of a screen kept in captures/: the terminal while the box waited for its last
// keys, then after the answer.
std::string Pictures(const TerminalScreen& screen);

// The text of a terminal's output with escape sequences taken out.
std::string Plain(const std::string& drawn);

}  // namespace platform::user32::testing
