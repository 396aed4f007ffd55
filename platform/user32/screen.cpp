// The screens of message boxes and dialogs: the scripted answers, the terminal and the frame.
#include "platform/user32/screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// Byte length of the UTF-8 character that starts with `lead`.
size_t CharLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// The code point of the UTF-8 character of `len` bytes at `p` (U+FFFD when it is malformed).
uint32_t CodePoint(const char* p, size_t len) {
  unsigned char lead = static_cast<unsigned char>(p[0]);
  if (len == 1) return lead < 0x80 ? lead : 0xFFFD;
  uint32_t cp = lead & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if ((c & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (c & 0x3F);
  }
  return cp;
}

// Columns of one character: the East Asian wide and fullwidth ranges take two, combining marks
// none (Unicode's East Asian Width, in the ranges the machine's code pages can give).
size_t CharWidth(uint32_t cp) {
  if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x3099 && cp <= 0x309A)) return 0;
  const uint32_t kWide[][2] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x3096},  {0x309B, 0x33FF},
                               {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},  {0xAC00, 0xD7A3},
                               {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},  {0xFFE0, 0xFFE6},
                               {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  for (const auto& r : kWide)
    if (cp >= r[0] && cp <= r[1]) return 2;
  return 1;
}

// The characters of a UTF-8 text, each with its bytes and columns; control bytes become blanks.
struct Char {
  std::string bytes;
  size_t width;
};
std::vector<Char> Chars(const std::string& text) {
  std::vector<Char> out;
  for (size_t i = 0; i < text.size();) {
    size_t len = std::min(CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
    std::string ch = text.substr(i, len);
    if (ch == "\n") {
      out.push_back({ch, 0});
    } else if (len == 1 && (static_cast<unsigned char>(ch[0]) < 0x20 || ch[0] == 0x7f)) {
      if (ch != "\r") out.push_back({" ", 1});  // no control bytes on screen
    } else {
      out.push_back({ch, CharWidth(CodePoint(ch.data(), len))});
    }
    i += len;
  }
  return out;
}

size_t Columns(const std::string& s) {
  size_t n = 0;
  for (const Char& c : Chars(s)) n += c.width;
  return n;
}

// Characters that never begin a line of Japanese text: closing marks, the prolonged sound mark
// and the small kana.
bool NoLineStart(const std::string& ch) {
  static const char* const kMarks[] = {
      "\xE3\x80\x81", "\xE3\x80\x82", "\xEF\xBC\x8C", "\xEF\xBC\x8E", "\xE3\x83\xBB", "\xEF\xBC\x9A",
      "\xEF\xBC\x9B", "\xEF\xBC\x9F", "\xEF\xBC\x81", "\xE3\x83\xBC", "\xEF\xBC\x89", "\xE3\x80\x8D",
      "\xE3\x80\x8F", "\xE3\x80\x91", "\xE3\x81\x81", "\xE3\x81\x83", "\xE3\x81\x85", "\xE3\x81\x87",
      "\xE3\x81\x89", "\xE3\x81\xA3", "\xE3\x82\x83", "\xE3\x82\x85", "\xE3\x82\x87", "\xE3\x82\xA1",
      "\xE3\x82\xA3", "\xE3\x82\xA5", "\xE3\x82\xA7", "\xE3\x82\xA9", "\xE3\x83\x83", "\xE3\x83\xA3",
      "\xE3\x83\xA5", "\xE3\x83\xA7"};
  for (const char* m : kMarks)
    if (ch == m) return true;
  return false;
}

// Splits a text into lines at LF, wrapping a line wider than `width` columns at its last place
// that allows a break and fits: a blank (the blank goes), after a hyphen inside a word, or
// between two East Asian wide characters (unless the second may not begin a line); a word
// longer than a line is cut between characters.
std::vector<std::string> Lines(const std::string& text, size_t width) {
  std::vector<std::string> out;
  std::vector<Char> line;
  size_t cols = 0;
  auto flush = [&](size_t upTo, size_t skip) {
    std::string l;
    for (size_t i = 0; i < upTo; ++i) l += line[i].bytes;
    out.push_back(l);
    line.erase(line.begin(), line.begin() + static_cast<long>(std::min(line.size(), upTo + skip)));
    cols = 0;
    for (const Char& c : line) cols += c.width;
  };
  for (const Char& c : Chars(text)) {
    if (c.bytes == "\n") {
      flush(line.size(), 0);
      continue;
    }
    if (cols + c.width > width && !line.empty() && c.bytes == " ") {  // the blank at the end of a full line goes
      flush(line.size(), 0);
      continue;
    }
    // What a break leaves on the line, with c after it, may still be too wide: break again.
    while (cols + c.width > width && !line.empty()) {
      // The last break: between line[k - 1] and what follows it (line[k], or c at the end).
      size_t k = line.size();
      bool found = false;
      for (; k > 0; --k) {
        const Char& before = line[k - 1];
        const Char& after = k < line.size() ? line[k] : c;
        if (before.bytes == " ") {
          flush(k - 1, 1);
          found = true;
          break;
        }
        if ((before.bytes == "-" && k >= 2 && line[k - 2].bytes != " " && after.bytes != " ") ||
            (before.width == 2 && after.width == 2 && !NoLineStart(after.bytes))) {
          flush(k, 0);
          found = true;
          break;
        }
      }
      if (!found) flush(line.size(), 0);
    }
    line.push_back(c);
    cols += c.width;
  }
  flush(line.size(), 0);
  return out;
}

// A part of the frame: what it shows (for its width) and the bytes written (with escapes).
struct Cell {
  std::string shown;
  std::string bytes;
};

Cell Button(const BoxButton& b, bool focused, bool attributes) {
  Cell c;
  std::string left = focused ? "[ " : "  ", right = focused ? " ]" : "  ";
  std::string key;  // plain text: the access key follows the label, "Yes (Y)"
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
      c.bytes += marked || !attributes ? ch : "\x1b[4m" + ch + "\x1b[24m";
      // A label that shows its key already, "(&Y)", needs no second one.
      if (!marked && !attributes && !(i > 0 && b.label[i - 1] == '(')) key = " (" + ch + ")";
      marked = true;
      i += 1 + len;
      continue;
    }
    c.shown += b.label[i];
    c.bytes += b.label[i];
    ++i;
  }
  c.shown += key + right;
  c.bytes += key + right;
  return c;
}

// The icon's mark at the start of the text, as wide on every line.
const char* IconMark(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error: return "(X) ";
    case BoxIcon::Question: return "(?) ";
    case BoxIcon::Warning: return "/!\\ ";
    case BoxIcon::Information: return "(i) ";
    default: return "";
  }
}

// Cuts a text to `width` columns, "..." ending it when it was longer.
std::string Shorten(const std::string& text, size_t width) {
  if (Columns(text) <= width) return text;
  std::string out;
  size_t cols = 0;
  for (const Char& c : Chars(text)) {
    if (cols + c.width + 3 > width) break;
    out += c.bytes;
    cols += c.width;
  }
  return out + "...";
}

// A button in at most `width` columns. One too wide keeps its brackets and shows the start of
// its label, "...", and its access key after it, "[ Tumune ... (v) ]", while there is room for it.
Cell FittedButton(const BoxButton& b, bool focused, bool attributes, size_t width) {
  Cell full = Button(b, focused, attributes);
  if (Columns(full.shown) <= width) return full;
  std::string left = focused ? "[ " : "  ", right = focused ? " ]" : "  ";
  std::string key = AccessKey(b.label).empty() ? "" : [&] {
    // The key as the label writes it, not folded.
    for (size_t i = 0; i + 1 < b.label.size(); ++i) {
      if (b.label[i] != '&') continue;
      if (b.label[i + 1] == '&') {
        ++i;
        continue;
      }
      return b.label.substr(i + 1, std::min(CharLength(static_cast<unsigned char>(b.label[i + 1])), b.label.size() - i - 1));
    }
    return std::string();
  }();
  size_t room = width > 4 ? width - 4 : 0;
  std::string suffix = key.empty() ? "" : " (" + key + ")";
  if (room < Columns(suffix) + 4) suffix.clear();  // too narrow: the start of the label only
  std::string label = Shorten(PlainLabel(b.label), room - Columns(suffix));
  if (Columns(label) > room - Columns(suffix)) label = Lines(label, std::max<size_t>(room, 1)).front();
  Cell c;
  c.shown = left + label + suffix + right;
  c.bytes = left + label + (suffix.empty() || !attributes ? suffix : " (\x1b[4m" + key + "\x1b[24m)") + right;
  return c;
}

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
  std::string out;
  if (!Look().attributes) {
    // No cursor to move: each drawing follows the one before.
    if (shownLines_ > 0) out += "\r\n";
  } else if (resized_) {
    // The terminal has rewrapped what was there: the box starts again on a cleared screen.
    out += "\x1b[H\x1b[2J";
  } else if (shownLines_ > 0) {
    out += "\r\x1b[" + std::to_string(shownLines_) + "A";
  }
  resized_ = false;
  out += frame;
  if (Look().attributes) out += "\x1b[J";  // whatever a larger drawing left below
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

Key DecodeKey(unsigned char c, const std::function<bool(int timeoutMs, unsigned char* out)>& next) {
  Key key;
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
    unsigned char more = 0;
    if (!next(50, &more)) {
      key.kind = Key::Escape;
      return key;
    }
    if (more != '[' && more != 'O') return key;  // Alt+key: nothing here
    unsigned char final = 0;
    while (next(50, &final) && !(final >= 0x40 && final <= 0x7e)) {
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
    if (!next(50, &more)) break;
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

BoxIcon IconOfStyle(unsigned style) {
  switch (style & 0xF0) {  // MB_ICONMASK
    case 0x10: return BoxIcon::Error;
    case 0x20: return BoxIcon::Question;
    case 0x30: return BoxIcon::Warning;
    case 0x40: return BoxIcon::Information;
    default: return BoxIcon::None;
  }
}

size_t TextWidth(const std::string& utf8) { return Columns(utf8); }

std::string DrawBox(const std::string& caption, const std::string& text, const std::vector<BoxButton>& buttons,
                    int focus, const BoxLook& look) {
  // The frame is two columns wider than its inside, text and buttons two in from each edge.
  const size_t most = std::max<size_t>(look.columns, 16) - 2;
  const std::string mark = IconMark(look.icon);
  const size_t markWidth = Columns(mark);
  std::vector<std::string> lines = Lines(text, most - 4 - markWidth);
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = (i == 0 ? mark : std::string(markWidth, ' ')) + lines[i];

  // Buttons in rows: as many as fit side by side, one blank apart. A label is one line, and its
  // control bytes go to the screen as blanks, as a text's do.
  std::vector<Cell> cells;
  for (size_t i = 0; i < buttons.size(); ++i) {
    BoxButton b = buttons[i];
    for (char& ch : b.label)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = ' ';
    cells.push_back(FittedButton(b, static_cast<int>(i) == focus, look.attributes, most - 4));
  }
  std::vector<std::vector<Cell>> rows;
  std::vector<size_t> rowWidths;
  for (Cell& c : cells) {
    size_t w = Columns(c.shown);
    if (rows.empty() || rowWidths.back() + 1 + w > most - 4) {
      rows.push_back({c});
      rowWidths.push_back(w);
    } else {
      rows.back().push_back(c);
      rowWidths.back() += 1 + w;
    }
  }

  std::string cap = Shorten(Lines(caption, 1000).front(), most - 4);
  size_t inner = std::min<size_t>(30, most);
  inner = std::max(inner, Columns(cap) + 4);
  for (const std::string& l : lines) inner = std::max(inner, Columns(l) + 4);
  for (size_t w : rowWidths) inner = std::max(inner, w + 4);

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
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string shown, bytes;
    for (size_t i = 0; i < rows[r].size(); ++i) {
      shown += (i > 0 ? " " : "") + rows[r][i].shown;
      bytes += (i > 0 ? " " : "") + rows[r][i].bytes;
    }
    out += row(shown, bytes, (inner - rowWidths[r]) / 2);
  }
  out += edge("");
  return out;
}

}  // namespace platform::user32
