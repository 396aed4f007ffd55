// SPDX-License-Identifier: MIT
// The scripted screen's answers: TIDALIX_ANSWERS, a comma-separated list taken one answer a box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::user32 {

// One answer of the scripted list. `word` is the entry as written (for error reports).
enum class Answer { Ok, Cancel, Yes, No, YesAll, NoAll, Enter, Esc, Close, Unknown };
struct ScriptedAnswer {
  Answer answer = Answer::Unknown;
  std::string word;
};

// Splits a comma-separated list; blanks around an entry are dropped, case does not matter.
// The empty text is the empty list; an empty or unknown entry becomes Answer::Unknown, which
// no box can give. Never fails.
std::vector<ScriptedAnswer> ParseAnswers(std::string_view text);

// The next answer of TIDALIX_ANSWERS; false when the list is used up. The list is read again
// whenever the variable's value changes, or after ResetScriptedAnswers (tests).
bool NextScriptedAnswer(ScriptedAnswer* out);
void ResetScriptedAnswers();

// Reports on standard error that a box could not take its scripted answer.
void ReportScriptProblem(const std::string& what);

}  // namespace platform::user32
