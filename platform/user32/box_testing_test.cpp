// SPDX-License-Identifier: MIT
// The helpers of box_testing.h. This file is compiled into the user32 test executable only
// (its name ends in _test), so the stand-in itself never carries them.
#include "platform/user32/box_testing.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/user32/screen.h"
#include "platform/user32/vt_testing.h"

namespace platform::user32::testing {
namespace {

void SetOrUnset(const char* name, const char* value) {
  if (value != nullptr) setenv(name, value, 1);
  else unsetenv(name);
}

}  // namespace

// The folder member is declared before the file name, so it already exists when the path is built
// from it.
ScriptedScreen::ScriptedScreen(const char* answers) : file_(dir_.Path("transcript.jsonl")) {
  SetOrUnset("TIDALIX_ANSWERS", answers);
  setenv("TIDALIX_TRANSCRIPT", file_.c_str(), 1);
  ResetScriptedAnswers();
}

ScriptedScreen::~ScriptedScreen() {
  unsetenv("TIDALIX_ANSWERS");
  unsetenv("TIDALIX_TRANSCRIPT");
  ResetScriptedAnswers();
}

std::vector<nlohmann::ordered_json> ScriptedScreen::Lines() const {
  std::vector<nlohmann::ordered_json> out;
  std::ifstream in(file_);
  std::string line;
  while (std::getline(in, line)) out.push_back(nlohmann::ordered_json::parse(line));
  return out;
}

PtyChild::PtyChild(const std::function<int()>& body, unsigned short columns, unsigned short rows) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  // With 0 columns no size is passed, so the child finds none to read. The parent keeps the master
  // end, and the child gets the other end as its standard streams.
  pid_ = forkpty(&master_, nullptr, nullptr, columns > 0 ? &size : nullptr);
  if (pid_ == 0) {
    unsetenv("TIDALIX_ANSWERS");
    ResetScriptedAnswers();
    // _exit keeps the child from returning into the test program and from running the exit
    // handlers and flushing the stdio buffers it inherited.
    _exit(body());
  }
}

PtyChild::~PtyChild() {
  // Wait sets pid_ to -1, so a child that was already collected is not signalled again; its number
  // may belong to another process by then.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (master_ >= 0) close(master_);
}

bool PtyChild::WaitFor(const std::string& needle, int times) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto count = [&] {
    int n = 0;
    // The search covers all output since the start, so a needle split across two reads is still
    // found. Stepping by one character also counts overlapping matches.
    for (size_t at = output_.find(needle); at != std::string::npos; at = output_.find(needle, at + 1)) ++n;
    return n;
  };
  while (count() < times) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    // On Linux, reading the master fails once the child's side is closed, so a child that dies
    // early ends the wait before the deadline.
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void PtyChild::Send(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }

unsigned PtyChild::LocalModes() const {
  termios mode{};
  // On Linux the master end reports the modes the child set on its own side.
  tcgetattr(master_, &mode);
  return mode.c_lflag;
}

void PtyChild::Kill(int signo) { kill(pid_, signo); }

void PtyChild::Resize(unsigned short columns, unsigned short rows) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  ioctl(master_, TIOCSWINSZ, &size);
}

int PtyChild::Wait() {
  if (pid_ <= 0) return -1;
  // Drain what is left so the child never blocks on a full terminal.
  int status = 0;
  bool exited = false;
  while (true) {
    // After the child is collected waitpid must not run again, as status already holds the result.
    if (!exited) exited = waitpid(pid_, &status, WNOHANG) == pid_;
    pollfd p{master_, POLLIN, 0};
    bool more = false;
    // While the child runs, poll waits at most 50 ms so that its exit is noticed; afterwards it
    // only checks for leftover output.
    if (poll(&p, 1, exited ? 0 : 50) > 0) {
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) output_.append(buffer, static_cast<size_t>(n));
      more = n > 0;
    }
    // What the child wrote last may still wait in the terminal after it has exited.
    if (exited && !more) break;
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunWithoutTerminal(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    // This succeeds because a freshly forked child never leads a process group.
    setsid();  // a new session has no controlling terminal
    unsetenv("TIDALIX_ANSWERS");
    ResetScriptedAnswers();
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TerminalScreen ShowOnTerminal(const std::function<int()>& body, unsigned short columns, const char* term,
                              const std::vector<TerminalStep>& steps) {
  const unsigned short rows = 24;
  PtyChild child(
      [&] {
        // Set in the child only, so the TERM of the test process stays as it was.
        setenv("TERM", term, 1);
        return body();
      },
      columns, rows);
  VirtualTerminal vt(columns, rows);
  size_t fed = 0;
  int drawings = 0;
  TerminalScreen out;
  out.columns = columns;
  out.rows = rows;
  for (const TerminalStep& step : steps) {
    // A box is drawn between its top and bottom edges, both ending in "+" at the line's end
    // (the terminal's output processing may make "\r\n" of the line feed that follows).
    ++drawings;
    // WaitFor counts from the start of the output, so the third step needs 2 * 3 = 6 edges. A
    // redraw after a resize counts as a drawing too.
    if (!child.WaitFor("+\r", 2 * drawings)) {
      out.unknown.push_back("drawing " + std::to_string(drawings) + " never came");
      child.Kill(SIGKILL);
      break;
    }
    if (step.resizeTo != 0) {
      // Bytes drawn at the old width must reach the virtual terminal before it is resized, or they
      // would wrap at the wrong column. `fed` marks where the next part starts.
      out.parts.push_back({child.Output().substr(fed), step.resizeTo});
      vt.Feed(out.parts.back().bytes);
      fed = child.Output().size();
      child.Resize(step.resizeTo, rows);
      vt.Resize(step.resizeTo, rows);
    } else {
      out.parts.push_back({child.Output().substr(fed), 0});
      vt.Feed(out.parts.back().bytes);
      fed = child.Output().size();
      // Each step with keys overwrites this, so the picture from the last one remains.
      out.shown = vt.Capture();
      out.shownParts = out.parts;
      child.Send(step.keys);
    }
  }
  // Wait also drains the terminal, so the output is complete only after it returns.
  out.status = child.Wait();
  out.output = child.Output();
  out.parts.push_back({out.output.substr(fed), 0});
  vt.Feed(out.parts.back().bytes);
  out.capture = vt.Capture();
  out.unknown.insert(out.unknown.end(), vt.Unknown().begin(), vt.Unknown().end());
  return out;
}

std::string CompareWithIndependentTerminal(const TerminalScreen& screen) {
  std::string error;
  std::string independent = IndependentCapture(screen.columns, screen.rows, screen.parts, &error);
  if (!error.empty()) return error;
  if (independent != screen.capture)
    return "the independent terminal shows another screen\nours:\n" + screen.capture + "theirs:\n" + independent;
  // No keys were sent, so there is no picture of the box to compare.
  if (screen.shownParts.empty()) return "";
  independent = IndependentCapture(screen.columns, screen.rows, screen.shownParts, &error);
  if (!error.empty()) return error;
  if (independent != screen.shown)
    return "the independent terminal shows another box\nours:\n" + screen.shown + "theirs:\n" + independent;
  return "";
}

std::string Pictures(const TerminalScreen& screen) {
  return "while the box is up:\n" + screen.shown + "after the answer:\n" + screen.capture;
}

std::string Plain(const std::string& drawn) {
  std::string out;
  for (size_t i = 0; i < drawn.size(); ++i) {
    // For ESC "[1mOK" the inner loop stops at "m", the final byte (0x40 to 0x7e), and the outer
    // loop steps past it, leaving "OK". An escape without "[" loses just the one character after
    // it.
    if (drawn[i] == '\x1b') {
      ++i;
      if (i < drawn.size() && drawn[i] == '[') {
        ++i;
        while (i < drawn.size() && !(drawn[i] >= 0x40 && drawn[i] <= 0x7e)) ++i;
      }
      continue;
    }
    out += drawn[i];
  }
  return out;
}

}  // namespace platform::user32::testing
