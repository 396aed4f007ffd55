// SPDX-License-Identifier: MIT
// ANSWER.EXE's reading of TIDALIX_ANSWERS: the answers it gives on Wine are the machine's, one by
// one, including the entries no box takes.
#include "tests/wine/answer_list.h"

#include <gtest/gtest.h>

#include "platform/user32/screen.h"

namespace {

TEST(AnswerList, GivesTheAnswersTheMachinesScriptedScreenReads) {
  struct {
    const char* text;
    std::vector<std::string> answers;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"ok, Cancel ,\tYESALL\r\n", {"OK", "CANCEL", "YESALL"}},
      {"OK,,YES", {"OK", "", "YES"}},  // the second box takes no answer and fails, on both
      {"OK,", {"OK", ""}},
      {",", {"", ""}},
      {"YES ALL", {"YES ALL"}},  // blanks inside an entry stay: no answer
      {"maybe", {"MAYBE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> got = SplitAnswers(c.text);
    EXPECT_EQ(got, c.answers);
    std::vector<platform::user32::ScriptedAnswer> machine = platform::user32::ParseAnswers(c.text);
    ASSERT_EQ(machine.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      bool known = got[i] == "OK" || got[i] == "CANCEL" || got[i] == "YESALL" || got[i] == "YES";
      EXPECT_EQ(machine[i].answer != platform::user32::Answer::Unknown, known) << i;
    }
  }
}

}  // namespace
