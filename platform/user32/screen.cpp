// The screens of message boxes and dialogs: the scripted answers, the terminal and the frame.
#include "platform/user32/screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::user32 {
namespace {

struct Script {
  bool loaded = false;
  std::string source;
  std::vector<ScriptedAnswer> answers;
  size_t next = 0;
};

Script& TheScript() {
  static Script script;
  return script;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Columns a UTF-8 text takes: one per character (escape sequences are not passed here).
size_t Columns(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Byte length of the UTF-8 character that starts with `lead`.
size_t CharLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Splits a text into lines at LF (a CR before it goes too), wrapping lines wider than `width`.
std::vector<std::string> Lines(const std::string& text, size_t width) {
  std::vector<std::string> out;
  std::string line;
  size_t cols = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
      line.clear();
      cols = 0;
      ++i;
      continue;
    }
    size_t len = std::min(CharLength(c), text.size() - i);
    if (cols == width) {
      out.push_back(line);
      line.clear();
      cols = 0;
    }
    std::string ch = text.substr(i, len);
    if (ch == "\t") ch = " ";
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x20) ch = " ";  // no control bytes on screen
    line += ch;
    ++cols;
    i += len;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  out.push_back(line);
  return out;
}

// A line of the frame: what it shows (for its width) and the bytes written (with escapes).
struct Cell {
  std::string shown;
  std::string bytes;
};

Cell Button(const BoxButton& b, bool focused) {
  Cell c;
  std::string left = focused ? "[ " : "  ", right = focused ? " ]" : "  ";
  c.shown = left;
  c.bytes = left;
  bool marked = false;
  for (size_t i = 0; i < b.label.size();) {
    if (b.label[i] == '&' && i + 1 < b.label.size()) {
      if (b.label[i + 1] == '&') {
        c.shown += '&';
        c.bytes += '&';
        i += 2;
        continue;
      }
      size_t len = std::min(CharLength(static_cast<unsigned char>(b.label[i + 1])), b.label.size() - i - 1);
      std::string ch = b.label.substr(i + 1, len);
      c.shown += ch;
      c.bytes += marked ? ch : "\x1b[4m" + ch + "\x1b[24m";
      marked = true;
      i += 1 + len;
      continue;
    }
    c.shown += b.label[i];
    c.bytes += b.label[i];
    ++i;
  }
  c.shown += right;
  c.bytes += right;
  return c;
}

// The mode to put back when a signal ends the process while a box is up. Only one terminal is
// open at a time (boxes nest only through procedures, which run between keys).
int g_signalFd = -1;
termios g_signalMode{};
const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction g_previous[4];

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
}

void UnguardSignals() {
  for (size_t i = 0; i < 4; ++i) sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  g_signalFd = -1;
}

}  // namespace

ScreenKind ChooseScreen() {
  if (std::getenv("TIDALIX_ANSWERS") != nullptr) return ScreenKind::Scripted;
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return ScreenKind::Terminal;
  }
  return ScreenKind::None;
}

const char* ScreenName(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::Scripted: return "scripted";
    case ScreenKind::Terminal: return "terminal";
    default: return "none";
  }
}

std::vector<ScriptedAnswer> ParseAnswers(std::string_view text) {
  std::vector<ScriptedAnswer> out;
  if (Trim(text).empty()) return out;
  static const struct {
    const char* word;
    Answer answer;
  } kWords[] = {{"OK", Answer::Ok},         {"CANCEL", Answer::Cancel}, {"YES", Answer::Yes},
                {"NO", Answer::No},         {"YESALL", Answer::YesAll}, {"NOALL", Answer::NoAll},
                {"ENTER", Answer::Enter},   {"ESC", Answer::Esc},       {"CLOSE", Answer::Close}};
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    ScriptedAnswer a;
    a.word = Trim(part);
    std::string up = Upper(a.word);
    for (const auto& w : kWords)
      if (up == w.word) a.answer = w.answer;
    out.push_back(a);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

bool NextScriptedAnswer(ScriptedAnswer* out) {
  Script& s = TheScript();
  const char* env = std::getenv("TIDALIX_ANSWERS");
  std::string now = env != nullptr ? env : "";
  if (!s.loaded || now != s.source) {
    s.loaded = true;
    s.source = now;
    s.answers = ParseAnswers(now);
    s.next = 0;
  }
  if (s.next >= s.answers.size()) return false;
  *out = s.answers[s.next++];
  return true;
}

void ResetScriptedAnswers() { TheScript() = Script{}; }

void ReportScriptProblem(const std::string& what) {
  std::string line = "TIDALIX_ANSWERS: " + what + "\n";
  (void)!::write(2, line.data(), line.size());
}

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

size_t Terminal::TextColumns() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 72;
  // The frame takes two columns a side and one more each for the edge.
  return size.ws_col > 6 ? std::min<size_t>(size.ws_col - 6, 200) : 10;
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
  std::string out;
  if (shownLines_ > 0) out += "\r\x1b[" + std::to_string(shownLines_) + "A";
  out += frame;
  int lines = 0;
  for (char c : frame)
    if (c == '\n') ++lines;
  shownLines_ = lines;
  Write(out);
}

void Terminal::Finish() {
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
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  };
  unsigned char c = 0;
  Key key;
  if (!readByte(-1, &c)) {
    key.kind = Key::End;
    return key;
  }
  switch (c) {
    case '\t': key.kind = Key::Next; return key;
    case '\r':
    case '\n': key.kind = Key::Enter; return key;
    case ' ': key.kind = Key::Space; return key;
    case 0x03: key.kind = Key::Close; return key;  // Ctrl-C stands for the title bar's close box
    case 0x04: key.kind = Key::End; return key;
    default: break;
  }
  if (c == 0x1b) {
    unsigned char next = 0;
    if (!readByte(50, &next)) {
      key.kind = Key::Escape;
      return key;
    }
    if (next != '[' && next != 'O') return key;  // Alt+key: nothing here
    unsigned char final = 0;
    while (readByte(50, &final) && !(final >= 0x40 && final <= 0x7e)) {
    }
    if (final == 'C' || final == 'B') key.kind = Key::Next;
    else if (final == 'D' || final == 'A' || final == 'Z') key.kind = Key::Previous;
    return key;
  }
  if (c < 0x20 || c == 0x7f) return key;
  key.kind = Key::Char;
  key.utf8 = std::string(1, static_cast<char>(c));
  size_t len = CharLength(c);
  for (size_t i = 1; i < len; ++i) {
    unsigned char more = 0;
    if (!readByte(50, &more)) break;
    key.utf8 += static_cast<char>(more);
  }
  return key;
}

std::string AccessKey(const std::string& label) {
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    size_t len = std::min(CharLength(static_cast<unsigned char>(label[i + 1])), label.size() - i - 1);
    return FoldKey(label.substr(i + 1, len));
  }
  return "";
}

std::string PlainLabel(const std::string& label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) {
      if (label[i + 1] == '&') out += '&';
      else out += label[i + 1];
      ++i;
      continue;
    }
    if (label[i] != '&') out += label[i];
  }
  return out;
}

std::string FoldKey(const std::string& utf8) {
  std::string out = utf8;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string DrawBox(const std::string& caption, const std::string& text,
                    const std::vector<BoxButton>& buttons, int focus, size_t textColumns) {
  const size_t kMaxText = std::max<size_t>(textColumns, 10);
  std::vector<std::string> lines = Lines(text, kMaxText);
  std::vector<Cell> cells;
  size_t rowWidth = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    cells.push_back(Button(buttons[i], static_cast<int>(i) == focus));
    rowWidth += Columns(cells.back().shown) + (i > 0 ? 1 : 0);
  }
  std::string cap = Lines(caption, kMaxText).front();
  size_t inner = std::max<size_t>(30, Columns(cap) + 4);
  for (const std::string& l : lines) inner = std::max(inner, Columns(l) + 4);
  inner = std::max(inner, rowWidth + 4);

  std::string out;
  auto edge = [&](const std::string& title) {
    std::string top = "+";
    size_t used = 0;
    if (!title.empty()) {
      top += "- " + title + " ";
      used = Columns(title) + 3;
    }
    top += std::string(inner - used, '-') + "+\r\n";
    return top;
  };
  auto row = [&](const std::string& shown, const std::string& bytes, size_t indent) {
    std::string r = "|" + std::string(indent, ' ') + bytes;
    r += std::string(inner - indent - Columns(shown), ' ') + "|\r\n";
    return r;
  };
  out += edge(cap);
  out += row("", "", 0);
  for (const std::string& l : lines) out += row(l, l, 2);
  out += row("", "", 0);
  std::string shown, bytes;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) {
      shown += ' ';
      bytes += ' ';
    }
    shown += cells[i].shown;
    bytes += cells[i].bytes;
  }
  out += row(shown, bytes, (inner - rowWidth) / 2);
  out += edge("");
  return out;
}

}  // namespace platform::user32
