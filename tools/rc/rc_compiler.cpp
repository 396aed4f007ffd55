// The resource compiler: a small preprocessor (#include, #define, #undef, #ifdef, #ifndef,
// #else, #endif), a tokenizer, and a parser for LANGUAGE, ICON resources and DIALOG resources
// with STYLE, EXSTYLE, CAPTION, FONT and the controls DEFPUSHBUTTON, PUSHBUTTON, LTEXT and ICON.
// Dialogs come out in the binary DLGTEMPLATE layout; an .ico file becomes one icon image
// resource per picture and an icon group that lists them.
#include "tools/rc/rc_compiler.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "windows.h"

namespace rc {
namespace {

constexpr uint16_t kIconType = 3;
constexpr uint16_t kDialogType = 5;
constexpr uint16_t kGroupIconType = 14;
constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxDefineDepth = 32;

// Names the script may use without defining them: the Win32 values of windows.h and a few
// more that resource scripts commonly name.
const std::map<std::string, uint32_t>& BuiltinNames() {
  static const std::map<std::string, uint32_t> names = {
      {"WS_OVERLAPPED", WS_OVERLAPPED}, {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD},
      {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", WS_DISABLED}, {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS},
      {"WS_CLIPCHILDREN", WS_CLIPCHILDREN}, {"WS_CAPTION", WS_CAPTION}, {"WS_BORDER", WS_BORDER},
      {"WS_DLGFRAME", WS_DLGFRAME}, {"WS_SYSMENU", WS_SYSMENU}, {"WS_THICKFRAME", WS_THICKFRAME},
      {"WS_GROUP", WS_GROUP}, {"WS_TABSTOP", WS_TABSTOP}, {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
      {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX}, {"WS_OVERLAPPEDWINDOW", WS_OVERLAPPEDWINDOW},
      {"WS_EX_DLGMODALFRAME", 0x00000001}, {"WS_EX_TOPMOST", 0x00000008},
      {"WS_EX_TOOLWINDOW", 0x00000080}, {"WS_EX_CLIENTEDGE", 0x00000200},
      {"WS_EX_STATICEDGE", 0x00020000},
      {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_3DLOOK", 0x04}, {"DS_FIXEDSYS", 0x08},
      {"DS_SETFONT", DS_SETFONT}, {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_NOIDLEMSG", 0x100},
      {"DS_SETFOREGROUND", 0x200}, {"DS_CONTROL", 0x400}, {"DS_CENTER", DS_CENTER},
      {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
      {"SS_LEFT", SS_LEFT}, {"SS_CENTER", 0x01}, {"SS_RIGHT", 0x02}, {"SS_ICON", SS_ICON},
      {"SS_NOPREFIX", 0x80},
      {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", IDIGNORE},
      {"IDYES", IDYES}, {"IDNO", IDNO},
      {"LANG_NEUTRAL", LANG_NEUTRAL}, {"LANG_ENGLISH", LANG_ENGLISH},
      {"SUBLANG_NEUTRAL", SUBLANG_NEUTRAL}, {"SUBLANG_DEFAULT", SUBLANG_DEFAULT},
      {"SUBLANG_ENGLISH_US", SUBLANG_ENGLISH_US},
  };
  return names;
}

struct Failure {
  std::string message;
};

struct Token {
  enum Kind { Ident, Number, String, Punct, End } kind = End;
  std::string text;
  uint32_t value = 0;
  std::string file;
  int line = 0;
};

std::string Where(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

[[noreturn]] void Fail(const Token& at, const std::string& what) {
  throw Failure{Where(at.file, at.line) + what};
}

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits text into tokens; comments vanish. Used for script lines and for #define bodies.
void Tokenize(const std::string& text, const std::string& file, int line, std::vector<Token>* out) {
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      break;
    } else if (IsIdentStart(c)) {
      size_t start = i;
      while (i < text.size() && IsIdentChar(text[i])) ++i;
      out->push_back({Token::Ident, text.substr(start, i - start), 0, file, line});
    } else if (c >= '0' && c <= '9') {
      size_t start = i;
      int base = 10;
      if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
      }
      uint64_t value = 0;
      size_t digits = 0;
      for (; i < text.size(); ++i, ++digits) {
        char d = text[i];
        int v = d >= '0' && d <= '9' ? d - '0'
                : base == 16 && d >= 'a' && d <= 'f' ? d - 'a' + 10
                : base == 16 && d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
        if (v < 0) break;
        value = value * base + v;
        if (value > 0xFFFFFFFFull) Fail({Token::Number, "", 0, file, line}, "number too large");
      }
      if (base == 16 && digits == 0) Fail({Token::Number, "", 0, file, line}, "hex number without digits");
      while (i < text.size() && (text[i] == 'L' || text[i] == 'l' || text[i] == 'U' || text[i] == 'u')) ++i;
      if (i < text.size() && IsIdentChar(text[i]))
        Fail({Token::Number, "", 0, file, line}, "malformed number '" + text.substr(start, i + 1 - start) + "'");
      out->push_back({Token::Number, text.substr(start, i - start), static_cast<uint32_t>(value), file, line});
    } else if (c == '"') {
      std::string s;
      ++i;
      for (;;) {
        if (i >= text.size()) Fail({Token::String, "", 0, file, line}, "string not closed on its line");
        char d = text[i++];
        if (d == '"') {
          if (i < text.size() && text[i] == '"') {  // "" stands for one quote
            s += '"';
            ++i;
            continue;
          }
          break;
        }
        if (d == '\\' && i < text.size()) {
          char e = text[i++];
          switch (e) {
            case 'n': s += '\n'; break;
            case 't': s += '\t'; break;
            case '\\': s += '\\'; break;
            case '"': s += '"'; break;
            default: s += '\\'; s += e; break;
          }
          continue;
        }
        s += d;
      }
      out->push_back({Token::String, s, 0, file, line});
    } else if (std::string(",|+-~(){}").find(c) != std::string::npos) {
      out->push_back({Token::Punct, std::string(1, c), 0, file, line});
      ++i;
    } else {
      Fail({Token::Punct, "", 0, file, line}, std::string("unexpected character '") + c + "'");
    }
  }
}

// Removes /* */ comments, keeping line breaks so that line numbers stay right.
std::string StripBlockComments(const std::string& text, const std::string& file) {
  std::string out;
  bool inString = false;
  int line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      inString = false;
    }
    if (!inString && c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      if (i < text.size()) {
        out += '\n';
        ++line;
      }
      continue;
    }
    if (!inString && c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) Fail({Token::End, "", 0, file, line}, "comment not closed");
      for (size_t j = i; j < end; ++j)
        if (text[j] == '\n') {
          out += '\n';
          ++line;
        }
      i = end + 1;
      out += ' ';
      continue;
    }
    if (c == '"') inString = !inString;
    out += c;
  }
  return out;
}

class Preprocessor {
 public:
  std::map<std::string, std::vector<Token>> defines;
  std::vector<Token> tokens;

  void Run(const std::string& text, const std::string& file, const std::string& dir, int depth) {
    if (depth > kMaxIncludeDepth) Fail({Token::End, "", 0, file, 1}, "#include nested too deeply");
    std::string clean = StripBlockComments(text, file);
    std::istringstream lines(clean);
    std::string raw;
    int line = 0;
    std::vector<bool> active;  // one entry per open #if, true while its branch is taken
    auto on = [&] {
      for (bool a : active)
        if (!a) return false;
      return true;
    };
    while (std::getline(lines, raw)) {
      ++line;
      size_t first = raw.find_first_not_of(" \t\r");
      if (first != std::string::npos && raw[first] == '#') {
        Directive(raw.substr(first + 1), file, dir, line, depth, &active, on());
        continue;
      }
      if (on()) Tokenize(raw, file, line, &tokens);
    }
    if (!active.empty()) Fail({Token::End, "", 0, file, line}, "#if without #endif");
  }

 private:
  void Directive(const std::string& body, const std::string& file, const std::string& dir, int line, int depth,
                 std::vector<bool>* active, bool on) {
    Token at{Token::End, "", 0, file, line};
    size_t i = body.find_first_not_of(" \t");
    size_t end = i == std::string::npos ? i : body.find_first_of(" \t\r", i);
    std::string word = i == std::string::npos ? "" : body.substr(i, end == std::string::npos ? end : end - i);
    std::string rest = end == std::string::npos ? "" : body.substr(end);
    auto name = [&]() {
      std::vector<Token> t;
      Tokenize(rest, file, line, &t);
      if (t.empty() || t[0].kind != Token::Ident) Fail(at, "#" + word + " needs a name");
      return t[0].text;
    };
    if (word == "ifdef" || word == "ifndef") {
      bool defined = on && defines.count(name()) > 0;
      active->push_back(word == "ifdef" ? defined : !defined);
      return;
    }
    if (word == "else") {
      if (active->empty()) Fail(at, "#else without #if");
      active->back() = !active->back();
      return;
    }
    if (word == "endif") {
      if (active->empty()) Fail(at, "#endif without #if");
      active->pop_back();
      return;
    }
    if (!on) return;
    if (word == "define") {
      std::vector<Token> t;
      Tokenize(rest, file, line, &t);
      if (t.empty() || t[0].kind != Token::Ident) Fail(at, "#define needs a name");
      size_t nameEnd = rest.find(t[0].text) + t[0].text.size();
      if (nameEnd < rest.size() && rest[nameEnd] == '(') Fail(at, "macros with parameters are not supported");
      defines[t[0].text] = std::vector<Token>(t.begin() + 1, t.end());
    } else if (word == "undef") {
      defines.erase(name());
    } else if (word == "include") {
      size_t open = rest.find_first_of("\"<");
      if (open == std::string::npos) Fail(at, "#include needs a file name");
      char close = rest[open] == '"' ? '"' : '>';
      size_t shut = rest.find(close, open + 1);
      if (shut == std::string::npos) Fail(at, "#include file name not closed");
      std::string target = rest.substr(open + 1, shut - open - 1);
      if (close == '>') return;  // system headers: their names are built in
      if (target.empty() || target[0] == '/' || target.find("..") != std::string::npos)
        Fail(at, "#include \"" + target + "\" must name a file beside the script");
      std::string path = dir + "/" + target;
      auto text = ReadWhole(path);
      if (!text) Fail(at, "cannot read #include \"" + target + "\"");
      Run(*text, target, DirOf(path), depth + 1);
    } else if (word == "pragma") {
      // #pragma code_page and the like change nothing here.
    } else {
      Fail(at, "unsupported directive #" + word);
    }
  }
};

void PutWord(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void PutDword(std::vector<uint8_t>* b, uint32_t v) {
  PutWord(b, v & 0xFFFF);
  PutWord(b, v >> 16);
}
void AlignDword(std::vector<uint8_t>* b) {
  while (b->size() % 4 != 0) b->push_back(0);
}
uint32_t GetWord(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8;
}
uint32_t GetDword(const std::string& s, size_t at) { return GetWord(s, at) | GetWord(s, at + 2) << 16; }

struct Control {
  uint32_t style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  uint16_t classAtom = 0;
  bool textIsOrdinal = false;
  uint16_t ordinal = 0;
  std::string text;
};

class Parser {
 public:
  Parser(Preprocessor& pp, std::string baseDir) : pp_(pp), baseDir_(std::move(baseDir)) {
    end_.kind = Token::End;
    if (!pp_.tokens.empty()) {
      end_.file = pp_.tokens.back().file;
      end_.line = pp_.tokens.back().line;
    }
  }

  void Parse(std::vector<Resource>* out) {
    while (Peek().kind != Token::End) {
      if (IsWord("LANGUAGE")) {
        Next();
        language_ = ParseLanguage();
        continue;
      }
      const Token& nameToken = Next();
      uint16_t id = ResourceId(nameToken);
      const Token& type = Next();
      if (type.kind == Token::Ident && type.text == "ICON") {
        ParseIcon(id, out);
      } else if (type.kind == Token::Ident && type.text == "DIALOG") {
        ParseDialog(id, out);
      } else if (type.kind == Token::Ident && type.text == "DIALOGEX") {
        Fail(type, "DIALOGEX is not supported; use DIALOG");
      } else if (type.kind == Token::End) {
        Fail(type, "resource type expected at the end of the script");
      } else {
        Fail(type, "unsupported resource type '" + type.text + "'");
      }
    }
  }

 private:
  // The tokens being read: the script's, or for a moment the body of a #define.
  const Token& Peek() const { return pos_ < stream_->size() ? (*stream_)[pos_] : end_; }
  const Token& Next() {
    const Token& t = Peek();
    if (pos_ < stream_->size()) ++pos_;
    return t;
  }
  bool IsWord(const char* word) const { return Peek().kind == Token::Ident && Peek().text == word; }
  bool IsPunct(const char* p) const { return Peek().kind == Token::Punct && Peek().text == p; }
  void Expect(const char* p) {
    if (!IsPunct(p)) Fail(Peek(), std::string("expected '") + p + "'" + Found());
    Next();
  }
  std::string Found() const {
    return Peek().kind == Token::End ? " at the end of the script" : ", found '" + Peek().text + "'";
  }
  bool OpenBlock() {
    if (IsWord("BEGIN") || IsPunct("{")) {
      Next();
      return true;
    }
    return false;
  }
  bool CloseBlock() {
    if (IsWord("END") || IsPunct("}")) {
      Next();
      return true;
    }
    return false;
  }

  // A name: a #define (its body evaluated), else a built-in Win32 name.
  uint32_t NameValue(const Token& t, int depth) {
    auto d = pp_.defines.find(t.text);
    if (d != pp_.defines.end()) {
      if (depth > kMaxDefineDepth) Fail(t, "#define of '" + t.text + "' refers to itself");
      if (d->second.empty()) Fail(t, "'" + t.text + "' is defined without a value");
      const std::vector<Token>* outer = stream_;
      size_t outerPos = pos_;
      stream_ = &d->second;
      pos_ = 0;
      uint32_t v = Or(depth + 1);
      bool whole = pos_ == stream_->size();
      stream_ = outer;
      pos_ = outerPos;
      if (!whole) Fail(t, "#define of '" + t.text + "' is not a plain expression");
      return v;
    }
    auto b = BuiltinNames().find(t.text);
    if (b == BuiltinNames().end()) Fail(t, "unknown name '" + t.text + "'");
    return b->second;
  }

  // Expressions: numbers, names and parentheses joined by |, + and -, with unary - and ~. In a
  // style list, NOT name takes the bits of name out of the control's default style.
  struct Bits {
    uint32_t set = 0, clear = 0;
  };

  uint32_t Primary(int depth) {
    const Token& t = Next();
    if (t.kind == Token::Number) return t.value;
    if (t.kind == Token::Ident) return NameValue(t, depth);
    if (t.kind == Token::Punct && t.text == "-") return static_cast<uint32_t>(-static_cast<int64_t>(Primary(depth)));
    if (t.kind == Token::Punct && t.text == "~") return ~Primary(depth);
    if (t.kind == Token::Punct && t.text == "(") {
      uint32_t v = Or(depth);
      if (!IsPunct(")")) Fail(Peek(), "expected ')'");
      Next();
      return v;
    }
    Fail(t, t.kind == Token::End ? "expression expected at the end of the script" : "expression expected, found '" + t.text + "'");
  }

  // + and - bind tighter than |, as in C.
  uint32_t Additive(int depth) {
    uint32_t v = Primary(depth);
    while (IsPunct("+") || IsPunct("-")) {
      bool plus = Peek().text == "+";
      Next();
      uint32_t r = Primary(depth);
      v = plus ? v + r : v - r;
    }
    return v;
  }

  uint32_t Or(int depth) {
    uint32_t v = Additive(depth);
    while (IsPunct("|")) {
      Next();
      v |= Additive(depth);
    }
    return v;
  }

  uint32_t Expr() { return Or(0); }

  Bits StyleExpr() {
    Bits bits;
    for (;;) {
      if (Peek().kind == Token::Ident && Peek().text == "NOT") {
        Next();
        bits.clear |= Primary(0);
      } else {
        bits.set |= Additive(0);
      }
      if (!IsPunct("|")) return bits;
      Next();
    }
  }

  int Coordinate() {
    const Token& at = Peek();
    int64_t v = static_cast<int32_t>(Expr());
    if (v < -32768 || v > 32767) Fail(at, "coordinate out of range");
    return static_cast<int>(v);
  }

  uint16_t Word16(const Token& at, uint32_t v, const char* what) {
    if (v > 0xFFFF) Fail(at, std::string(what) + " does not fit in 16 bits");
    return static_cast<uint16_t>(v);
  }

  uint16_t ResourceId(const Token& t) {
    if (t.kind == Token::Number) return Word16(t, t.value, "resource number");
    if (t.kind == Token::Ident && (pp_.defines.count(t.text) || BuiltinNames().count(t.text)))
      return Word16(t, NameValue(t, 0), "resource number");
    if (t.kind == Token::End) Fail(t, "resource expected at the end of the script");
    Fail(t, "resource name '" + t.text + "' is not a number (names given as text are not supported)");
  }

  uint16_t ParseLanguage() {
    const Token& at = Peek();
    uint32_t primary = Expr();
    Expect(",");
    uint32_t sub = Expr();
    if (primary > 0x3FF || sub > 0x3F) Fail(at, "language out of range");
    return static_cast<uint16_t>(sub << 10 | primary);
  }

  std::string String(const char* what) {
    if (Peek().kind != Token::String) Fail(Peek(), std::string(what) + " expected (a quoted text)" + Found());
    return Next().text;
  }

  // Texts of the script are ANSI; the template holds them in UTF-16. Bytes from 0x80 on are
  // taken as Latin-1, except 0x80-0x9F, which differ between code pages and are refused.
  void PutText(std::vector<uint8_t>* b, const std::string& text, const Token& at) {
    for (unsigned char c : text) {
      if (c >= 0x80 && c < 0xA0) Fail(at, "text holds a byte (0x80-0x9F) whose character depends on the code page");
      PutWord(b, c);
    }
    PutWord(b, 0);
  }

  void ParseIcon(uint16_t groupId, std::vector<Resource>* out) {
    const Token& at = Peek();
    while (IsWord("DISCARDABLE") || IsWord("MOVEABLE") || IsWord("PURE") || IsWord("PRELOAD") ||
           IsWord("LOADONCALL") || IsWord("IMPURE") || IsWord("FIXED"))
      Next();
    std::string file = String("icon file name");
    if (file.empty() || file[0] == '/' || file.find("..") != std::string::npos)
      Fail(at, "icon file \"" + file + "\" must lie beside the script");
    auto data = ReadWhole(baseDir_ + "/" + file);
    if (!data) Fail(at, "cannot read icon file \"" + file + "\"");
    const std::string& ico = *data;
    if (ico.size() < 6 || GetWord(ico, 0) != 0 || GetWord(ico, 2) != 1)
      Fail(at, "\"" + file + "\" is not an icon file");
    size_t count = GetWord(ico, 4);
    if (count == 0) Fail(at, "\"" + file + "\" holds no image");
    if (ico.size() < 6 + 16 * count) Fail(at, "\"" + file + "\" is cut short in its directory");
    Resource group{kGroupIconType, groupId, language_, {}};
    PutWord(&group.data, 0);
    PutWord(&group.data, 1);
    PutWord(&group.data, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
      size_t e = 6 + 16 * i;
      uint32_t bytes = GetDword(ico, e + 8);
      uint32_t offset = GetDword(ico, e + 12);
      if (bytes == 0 || offset > ico.size() || bytes > ico.size() - offset)
        Fail(at, "\"" + file + "\": image " + std::to_string(i + 1) + " lies outside the file");
      uint32_t planes = GetWord(ico, e + 4);
      uint32_t bitCount = GetWord(ico, e + 6);
      // Icon writers often leave these 0; the picture's own header has them.
      if ((planes == 0 || bitCount == 0) && bytes >= 40 && GetDword(ico, offset) == 40) {
        planes = GetWord(ico, offset + 12);
        bitCount = GetWord(ico, offset + 14);
      }
      if (nextIconId_ == 0) Fail(at, "too many icon images");
      Resource image{kIconType, nextIconId_, language_,
                     std::vector<uint8_t>(ico.begin() + offset, ico.begin() + offset + bytes)};
      out->push_back(std::move(image));
      for (size_t k = 0; k < 4; ++k) group.data.push_back(static_cast<uint8_t>(ico[e + k]));
      PutWord(&group.data, planes);
      PutWord(&group.data, bitCount);
      PutDword(&group.data, bytes);
      PutWord(&group.data, nextIconId_);
      ++nextIconId_;
    }
    out->push_back(std::move(group));
  }

  void ParseDialog(uint16_t id, std::vector<Resource>* out) {
    while (IsWord("DISCARDABLE") || IsWord("MOVEABLE") || IsWord("PURE") || IsWord("PRELOAD") ||
           IsWord("LOADONCALL") || IsWord("IMPURE") || IsWord("FIXED"))
      Next();
    int x = Coordinate();
    Expect(",");
    int y = Coordinate();
    Expect(",");
    int cx = Coordinate();
    Expect(",");
    int cy = Coordinate();
    uint32_t style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    uint32_t exStyle = 0;
    std::string caption;
    Token captionAt;
    bool hasFont = false;
    uint16_t pointSize = 0;
    std::string face;
    Token faceAt;
    uint16_t language = language_;
    for (;;) {
      if (OpenBlock()) break;
      const Token& option = Next();
      if (option.kind != Token::Ident) Fail(option, option.kind == Token::End ? "BEGIN expected at the end of the script" : "dialog option expected, found '" + option.text + "'");
      if (option.text == "STYLE") {
        style = Expr();
      } else if (option.text == "EXSTYLE") {
        exStyle = Expr();
      } else if (option.text == "CAPTION") {
        captionAt = Peek();
        caption = String("caption");
        style |= WS_CAPTION;
      } else if (option.text == "FONT") {
        const Token& at = Peek();
        pointSize = Word16(at, Expr(), "point size");
        Expect(",");
        faceAt = Peek();
        face = String("font name");
        if (IsPunct(",")) Fail(Peek(), "a DIALOG font takes only a size and a name");
        hasFont = true;
      } else if (option.text == "LANGUAGE") {
        language = ParseLanguage();
      } else {
        Fail(option, "unsupported dialog option '" + option.text + "'");
      }
    }
    // DS_SETFONT tells that font data follows the title, so it is set exactly when a FONT
    // statement gave some, whatever STYLE said.
    if (hasFont) {
      style |= DS_SETFONT;
    } else {
      style &= ~static_cast<uint32_t>(DS_SETFONT);
    }

    std::vector<Control> controls;
    std::vector<Token> controlAt;
    while (!CloseBlock()) {
      const Token& kind = Next();
      controlAt.push_back(kind);
      controls.push_back(ParseControl(kind));
    }
    if (controls.size() > 0xFFFF) Fail(Peek(), "too many controls");

    Resource r{kDialogType, id, language, {}};
    std::vector<uint8_t>& b = r.data;
    PutDword(&b, style);
    PutDword(&b, exStyle);
    PutWord(&b, static_cast<uint32_t>(controls.size()));
    PutWord(&b, static_cast<uint16_t>(x));
    PutWord(&b, static_cast<uint16_t>(y));
    PutWord(&b, static_cast<uint16_t>(cx));
    PutWord(&b, static_cast<uint16_t>(cy));
    PutWord(&b, 0);  // no menu
    PutWord(&b, 0);  // the default dialog class
    PutText(&b, caption, captionAt);
    if (style & DS_SETFONT) {
      PutWord(&b, pointSize);
      PutText(&b, face, faceAt);
    }
    for (size_t i = 0; i < controls.size(); ++i) {
      const Control& c = controls[i];
      AlignDword(&b);
      PutDword(&b, c.style);
      PutDword(&b, c.exStyle);
      PutWord(&b, static_cast<uint16_t>(c.x));
      PutWord(&b, static_cast<uint16_t>(c.y));
      PutWord(&b, static_cast<uint16_t>(c.cx));
      PutWord(&b, static_cast<uint16_t>(c.cy));
      PutWord(&b, c.id);
      PutWord(&b, 0xFFFF);
      PutWord(&b, c.classAtom);
      if (c.textIsOrdinal) {
        PutWord(&b, 0xFFFF);
        PutWord(&b, c.ordinal);
      } else {
        PutText(&b, c.text, controlAt[i]);
      }
      PutWord(&b, 0);  // no creation data
    }
    out->push_back(std::move(r));
  }

  Control ParseControl(const Token& kind) {
    constexpr uint16_t kButton = 0x0080, kStatic = 0x0082;
    Control c;
    uint32_t defaults = 0;
    bool isIcon = false;
    if (kind.kind == Token::Ident && kind.text == "PUSHBUTTON") {
      defaults = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
      c.classAtom = kButton;
    } else if (kind.kind == Token::Ident && kind.text == "DEFPUSHBUTTON") {
      defaults = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
      c.classAtom = kButton;
    } else if (kind.kind == Token::Ident && kind.text == "LTEXT") {
      defaults = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
      c.classAtom = kStatic;
    } else if (kind.kind == Token::Ident && kind.text == "ICON") {
      defaults = WS_CHILD | WS_VISIBLE | SS_ICON;
      c.classAtom = kStatic;
      isIcon = true;
    } else {
      Fail(kind, kind.kind == Token::End ? "END expected at the end of the script" : "unsupported control '" + kind.text + "'");
    }
    if (isIcon && Peek().kind != Token::String) {
      c.textIsOrdinal = true;
      c.ordinal = ResourceId(Next());
    } else {
      c.text = String("control text");
    }
    Expect(",");
    const Token& idAt = Peek();
    uint32_t id = Expr();
    // A negative identifier (-1 for a control that is never addressed) is kept in 16 bits.
    if (static_cast<int32_t>(id) < 0 && static_cast<int32_t>(id) >= -32768) id &= 0xFFFF;
    c.id = Word16(idAt, id, "control identifier");
    Expect(",");
    c.x = Coordinate();
    Expect(",");
    c.y = Coordinate();
    bool sizeGiven = !isIcon || IsPunct(",");
    if (sizeGiven) {
      Expect(",");
      c.cx = Coordinate();
      Expect(",");
      c.cy = Coordinate();
    }
    Bits bits;
    if (IsPunct(",")) {
      Next();
      bits = StyleExpr();
      if (IsPunct(",")) {
        Next();
        c.exStyle = Expr();
      }
    }
    c.style = (defaults | bits.set) & ~bits.clear;
    return c;
  }

  Preprocessor& pp_;
  std::string baseDir_;
  const std::vector<Token>* stream_ = &pp_.tokens;
  size_t pos_ = 0;
  Token end_;
  uint16_t language_ = 1033;
  uint16_t nextIconId_ = 1;
};

}  // namespace

bool CompileText(const std::string& text, const std::string& name, const std::string& baseDir,
                 std::vector<Resource>* out, std::string* error) {
  try {
    Preprocessor pp;
    pp.Run(text, name, baseDir, 0);
    Parser parser(pp, baseDir);
    std::vector<Resource> resources;
    parser.Parse(&resources);
    *out = std::move(resources);
    return true;
  } catch (const Failure& f) {
    if (error) *error = f.message;
    return false;
  }
}

bool CompileFile(const std::string& path, std::vector<Resource>* out, std::string* error) {
  auto text = ReadWhole(path);
  if (!text) {
    if (error) *error = path + ": cannot read the script";
    return false;
  }
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return CompileText(*text, name, DirOf(path), out, error);
}

std::string TableSource(const std::vector<Resource>& resources, const std::string& scriptName) {
  std::ostringstream s;
  s << "// Generated from " << scriptName << " by the resource compiler. Do not edit.\n"
    << "#include \"platform/kernel32/resources.h\"\n\n"
    << "namespace {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    s << "alignas(4) const BYTE kData" << i << "[] = {";
    const auto& d = resources[i].data;
    for (size_t k = 0; k < d.size(); ++k) {
      if (k % 16 == 0) s << "\n   ";
      char hex[8];
      std::snprintf(hex, sizeof hex, " 0x%02x,", d[k]);
      s << hex;
    }
    s << "\n};\n";
  }
  s << "const platform::ResourceEntry kEntries[] = {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    s << "    {" << r.type << ", " << r.id << ", " << r.language << ", sizeof kData" << i << ", kData" << i << "},\n";
  }
  if (resources.empty()) s << "    {0, 0, 0, 0, nullptr},\n";
  s << "};\n}  // namespace\n\n"
    << "namespace platform {\n"
    << "ResourceTable ExecutableResources() { return {kEntries, " << resources.size() << "}; }\n"
    << "}  // namespace platform\n\n"
    << "// Referenced from the link line so that the archive member holding this table is linked.\n"
    << "extern \"C\" __attribute__((used)) const int tidalix_resources_linked = 1;\n";
  return s.str();
}

}  // namespace rc
