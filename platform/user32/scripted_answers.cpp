// SPDX-License-Identifier: MIT
// The scripted answers: the parser of TIDALIX_ANSWERS and the list taken one answer a box.
#include "platform/user32/scripted_answers.h"

#include <unistd.h>

#include <cstdlib>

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

}  // namespace

std::vector<ScriptedAnswer> ParseAnswers(std::string_view text) {
  std::vector<ScriptedAnswer> out;
  if (Trim(text).empty()) return out;
  static const struct {
    const char* word;
    Answer answer;
  } kWords[] = {{"OK", Answer::Ok},       {"CANCEL", Answer::Cancel}, {"YES", Answer::Yes},
                {"NO", Answer::No},       {"YESALL", Answer::YesAll}, {"NOALL", Answer::NoAll},
                {"ENTER", Answer::Enter}, {"ESC", Answer::Esc},       {"CLOSE", Answer::Close}};
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view part =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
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

}  // namespace platform::user32
