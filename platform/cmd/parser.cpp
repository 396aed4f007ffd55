// SPDX-License-Identifier: MIT
// The batch line parser (see parser.h).
#include "platform/cmd/parser.h"

#include <cctype>

namespace cmd {
namespace {

bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Reads one word starting at `i` (after blanks): up to a delimiter outside quotes. Quotes are
// kept in `raw` and removed in the result.
std::string ReadWord(std::string_view s, size_t& i, std::string* raw = nullptr) {
  while (i < s.size() && IsDelimiter(s[i])) ++i;
  std::string word;
  bool quoted = false;
  size_t start = i;
  while (i < s.size() && (quoted || !IsDelimiter(s[i]))) {
    if (s[i] == '"') quoted = !quoted;
    else word += s[i];
    ++i;
  }
  if (raw) *raw = std::string(s.substr(start, i - start));
  return word;
}

// The parser of one line: a cursor over the text.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Chain ParseChain(bool* error) {
    Chain chain;
    while (true) {
      Command c;
      bool swallowedRest = false;
      bool have = ParseCommand(&c, &swallowedRest, error);
      if (have) chain.commands.push_back(std::move(c));
      // An empty command is fine as a whole empty line, an error next to an operator.
      else if (!chain.commands.empty() || i_ < s_.size()) *error = true;
      if (swallowedRest || i_ >= s_.size()) break;
      Joint j = Joint::Pipe;  // at an operator
      if (s_.compare(i_, 2, "&&") == 0) j = Joint::IfSuccess, i_ += 2;
      else if (s_.compare(i_, 2, "||") == 0) j = Joint::IfFailure, i_ += 2;
      else if (s_[i_] == '&') j = Joint::Always, ++i_;
      else ++i_;
      if (have) chain.joints.push_back(j);
    }
    if (!chain.joints.empty() && chain.joints.size() >= chain.commands.size()) {
      chain.joints.resize(chain.commands.size() - 1);  // an operator at the end joins nothing
      *error = true;
    }
    return chain;
  }

 private:
  // Reads the text of one command up to an operator outside quotes, taking out carets and
  // redirections. Returns false when the command is empty.
  bool ParseCommand(Command* c, bool* swallowedRest, bool* error) {
    // IF and REM take the rest of the line; look at the first word before cutting at operators.
    size_t probe = i_;
    while (probe < s_.size() && IsBlank(s_[probe])) ++probe;
    std::string first;
    for (size_t k = probe; k < s_.size() && !IsDelimiter(s_[k]) && s_[k] != '&' && s_[k] != '|' && s_[k] != '<' &&
                           s_[k] != '>' && s_[k] != '"';
         ++k)
      first += s_[k];
    std::string lower = Lower(first);
    if (lower == "rem") {
      c->name = first;
      c->text = std::string(s_.substr(probe));
      c->rest = std::string(s_.substr(probe + first.size()));
      i_ = s_.size();
      *swallowedRest = true;
      return true;
    }
    if (lower == "if") return ParseIf(c, probe + first.size(), swallowedRest, error);

    std::string text;
    bool quoted = false;
    while (i_ < s_.size()) {
      char ch = s_[i_];
      if (quoted) {
        text += ch;
        if (ch == '"') quoted = false;
        ++i_;
        continue;
      }
      if (ch == '"') {
        quoted = true;
        text += ch;
        ++i_;
      } else if (ch == '^') {
        if (i_ + 1 < s_.size()) text += s_[i_ + 1];
        i_ += 2;
      } else if (ch == '&' || ch == '|') {
        break;
      } else if (ch == '<' || ch == '>' ||
                 ((ch == '1' || ch == '2') && i_ + 1 < s_.size() && s_[i_ + 1] == '>' &&
                  (text.empty() || IsBlank(text.back())))) {
        Redirection r;
        if (ch == '<') {
          r.fd = 0;
          ++i_;
        } else {
          if (ch != '>') r.fd = ch - '0', ++i_;
          ++i_;
          if (i_ < s_.size() && s_[i_] == '>') r.append = true, ++i_;
        }
        while (i_ < s_.size() && IsBlank(s_[i_])) ++i_;
        size_t start = i_;
        bool q = false;
        while (i_ < s_.size() &&
               (q || (!IsBlank(s_[i_]) && s_[i_] != '&' && s_[i_] != '|' && s_[i_] != '<' && s_[i_] != '>'))) {
          if (s_[i_] == '"') q = !q;
          else r.target += s_[i_];
          ++i_;
        }
        if (i_ == start || r.target.empty()) *error = true;
        c->redirections.push_back(r);
      } else {
        text += ch;
        ++i_;
      }
    }
    // Blanks before the command go; blanks after it stay, as echo prints them.
    size_t b = 0;
    while (b < text.size() && IsBlank(text[b])) ++b;
    text = text.substr(b);
    if (text.find_first_not_of(" \t") == std::string::npos) text.clear();
    if (text.empty()) {
      if (!c->redirections.empty()) *error = true;  // a redirection with no command
      return false;
    }
    c->text = text;
    size_t k = 0;
    std::string raw;
    c->name = ReadWord(text, k, &raw);
    // "echo." and "echo:" print what follows the mark; the name ends before it.
    if (raw.size() > 4 && Lower(raw.substr(0, 4)) == "echo" &&
        std::string(".:/\\(+[]").find(raw[4]) != std::string::npos) {
      c->name = raw.substr(0, 4);
      k = 4;
    }
    c->rest = text.substr(k);
    c->args = SplitWords(c->rest);
    return true;
  }

  // IF [NOT] EXIST path command / IF [NOT] ERRORLEVEL n command; the command is the rest of
  // the line, operators included.
  bool ParseIf(Command* c, size_t from, bool* swallowedRest, bool* error) {
    c->isIf = true;
    c->name = std::string(s_.substr(i_, from - i_));
    size_t b = 0;
    while (b < c->name.size() && IsBlank(c->name[b])) ++b;
    c->name = c->name.substr(b);
    size_t k = from;
    std::string word = Lower(ReadWord(s_, k));
    if (word == "not") {
      c->negate = true;
      word = Lower(ReadWord(s_, k));
    }
    if (word == "exist" || word == "errorlevel") {
      c->condition = word;
      c->operand = ReadWord(s_, k);
      if (c->operand.empty()) c->condition.clear();
    }
    c->text = std::string(s_.substr(i_));
    i_ = k;
    Parser body(s_.substr(i_));
    bool bodyError = false;
    c->body = std::make_shared<Chain>(body.ParseChain(&bodyError));
    if (c->condition.empty() || c->body->commands.empty() || bodyError) *error = true;
    i_ = s_.size();
    *swallowedRest = true;
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

std::string ExpandLine(std::string_view line, const std::vector<std::string>& args,
                       const std::function<std::optional<std::string>(const std::string&)>& lookup) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 >= line.size()) break;  // a lone % at the end
    char n = line[i + 1];
    if (n == '%') {
      out += '%';
      ++i;
    } else if (n >= '0' && n <= '9') {
      size_t a = static_cast<size_t>(n - '0');
      if (a < args.size()) out += args[a];
      ++i;
    } else if (n == '*') {
      for (size_t a = 1; a < args.size(); ++a) out += (a > 1 ? " " : "") + args[a];
      ++i;
    } else {
      size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) continue;  // a lone % is dropped
      std::string name(line.substr(i + 1, close - i - 1));
      if (std::optional<std::string> v = lookup(name)) out += *v;
      i = close;
    }
  }
  return out;
}

Line ParseLine(std::string_view line) {
  Line l;
  size_t i = 0;
  while (i < line.size() && (IsBlank(line[i]) || line[i] == '@')) {
    if (line[i] == '@') l.quiet = true;
    ++i;
  }
  l.text = std::string(line.substr(i));
  if (i < line.size() && line[i] == ':') {
    l.isLabel = true;
    size_t k = i + 1;
    l.label = ReadWord(line, k);
    return l;
  }
  Parser p(line.substr(i));
  l.chain = p.ParseChain(&l.syntaxError);
  return l;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.emplace_back(text.substr(start, stop - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < text.size() && IsDelimiter(text[i])) ++i;
    if (i >= text.size()) break;
    std::string raw;
    std::string w = ReadWord(text, i, &raw);
    words.push_back(w);
  }
  return words;
}

}  // namespace cmd
