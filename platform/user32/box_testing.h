// Test helpers of user32: a scripted screen with a transcript file, and a child process on a
// pseudo-terminal for the terminal screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
  std::string dir_;
  std::string file_;
};

// A child process on a pseudo-terminal of its own (its controlling terminal), running `body`
// with TIDALIX_ANSWERS unset; the child's exit status is what body returns.
class PtyChild {
 public:
  explicit PtyChild(const std::function<int()>& body);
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

 private:
  int master_ = -1;
  int pid_ = -1;
  std::string output_;
};

// Runs `body` in a child process that has no controlling terminal and no TIDALIX_ANSWERS;
// returns its exit status.
int RunWithoutTerminal(const std::function<int()>& body);

// The text of a terminal's output with escape sequences taken out.
std::string Plain(const std::string& drawn);

}  // namespace platform::user32::testing
