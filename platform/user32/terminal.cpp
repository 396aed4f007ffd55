// SPDX-License-Identifier: MIT
// The controlling terminal of boxes and dialogs.
#include "platform/user32/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::user32 {
namespace {

volatile sig_atomic_t g_resized = 0;
void NoteResize(int) { g_resized = 1; }

// The mode to put back when a signal ends the process while a box is up. Only one terminal is
// open at a time (boxes nest only through procedures, which run between keys).
int g_signalFd = -1;
termios g_signalMode{};
const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction g_previous[4];
struct sigaction g_previousResize;

void RestoreAndReraise(int signo) {
  if (g_signalFd >= 0) tcsetattr(g_signalFd, TCSANOW, &g_signalMode);
  signal(signo, SIG_DFL);
  raise(signo);
}

void GuardSignals(int fd, const termios& mode) {
  g_signalFd = fd;
  g_signalMode = mode;
  struct sigaction action {};
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < 4; ++i) sigaction(kEndingSignals[i], &action, &g_previous[i]);
  // A resize interrupts the wait for a key (no SA_RESTART), so the box is drawn anew at once.
  struct sigaction resize {};
  resize.sa_handler = NoteResize;
  sigemptyset(&resize.sa_mask);
  g_resized = 0;
  sigaction(SIGWINCH, &resize, &g_previousResize);
}

void UnguardSignals() {
  for (size_t i = 0; i < 4; ++i) sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  sigaction(SIGWINCH, &g_previousResize, nullptr);
  g_signalFd = -1;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<Terminal> t(new Terminal(fd));
  termios found{};
  if (tcgetattr(fd, &found) == 0) {
    static_assert(sizeof(termios) <= sizeof t->saved_);
    std::memcpy(t->saved_, &found, sizeof found);
    termios raw = found;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    GuardSignals(fd, found);
    if (tcsetattr(fd, TCSAFLUSH, &raw) == 0) t->restore_ = true;
    else UnguardSignals();
  }
  return t;
}

Terminal::Terminal(int fd) : fd_(fd) {}

Terminal::~Terminal() {
  if (restore_) {
    termios found{};
    std::memcpy(&found, saved_, sizeof found);
    tcsetattr(fd_, TCSAFLUSH, &found);
    UnguardSignals();
  }
  ::close(fd_);
}

BoxLook Terminal::Look() const {
  BoxLook look;
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) look.columns = std::min<size_t>(size.ws_col, 240);
  const char* term = std::getenv("TERM");
  look.attributes = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  return look;
}

void Terminal::Write(const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void Terminal::Show(const std::string& frame) {
  BoxLook look = Look();
  std::string out;
  if (!look.attributes) {
    // No cursor to move: each drawing follows the one before.
    if (shownLines_ > 0) out += "\r\n";
  } else if (resized_) {
    // The terminal has rewrapped what was there: the box starts again on a cleared screen.
    out += "\x1b[H\x1b[2J";
  } else if (shownLines_ > 0) {
    // Back to the top of the last drawing, which goes with whatever it left below.
    out += "\r\x1b[" + std::to_string(shownLines_) + "A\x1b[J";
  }
  resized_ = false;
  out += CentredFrame(frame, look.columns);
  int lines = 0;
  for (char c : frame)
    if (c == '\n') ++lines;
  shownLines_ = lines;
  Write(out);
}

void Terminal::Finish() {
  // The answered box goes, and the cursor is back where it was drawn; without attributes it
  // stays, a blank line after it.
  if (shownLines_ > 0 && Look().attributes) Write("\r\x1b[" + std::to_string(shownLines_) + "A\x1b[J");
  else if (shownLines_ > 0) Write("\r\n");
  shownLines_ = 0;
}

Key Terminal::ReadKey() {
  auto readByte = [this](int timeoutMs, unsigned char* c) {
    if (timeoutMs >= 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return false;
    }
    while (true) {
      ssize_t n = ::read(fd_, c, 1);
      if (n == 1) return true;
      if (n < 0 && errno == EINTR && !g_resized) continue;
      return false;
    }
  };
  unsigned char c = 0;
  if (g_resized || !readByte(-1, &c)) {
    Key key;
    key.kind = g_resized ? Key::Resize : Key::End;
    if (g_resized) resized_ = true;
    g_resized = 0;
    return key;
  }
  return DecodeKey(c, readByte);
}

}  // namespace platform::user32
