// SPDX-License-Identifier: MIT
// The scripted answers: the parser of TIDALIX_ANSWERS, and the list taken one answer a box.
#include "platform/user32/scripted_answers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform::user32 {
namespace {

// Checks ParseAnswers on texts handed to it directly, then NextScriptedAnswer on lists put into
// the environment variable. The first test compares the number of entries and the kind of each, so
// an empty or unknown entry has to keep its place in the list. The second depends on process-wide
// state, the variable and the reader's position in the list, so it resets before its first call
// and again after unsetting the variable.
TEST(ScriptedAnswers, ParsesTheListWhateverItHolds) {
  struct Case {
    const char* text;
    std::vector<Answer> answers;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"OK", {Answer::Ok}},
      {"ok, Cancel ,YES,no,YesAll,NOALL,enter,Esc,CLOSE",
       {Answer::Ok, Answer::Cancel, Answer::Yes, Answer::No, Answer::YesAll, Answer::NoAll, Answer::Enter, Answer::Esc,
        Answer::Close}},
      {"OK,,YES", {Answer::Ok, Answer::Unknown, Answer::Yes}},
      {",", {Answer::Unknown, Answer::Unknown}},
      {"MAYBE,OK", {Answer::Unknown, Answer::Ok}},
      {"YES ALL", {Answer::Unknown}},
      {"\xFF\x00OK", {Answer::Unknown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ScriptedAnswer> got = ParseAnswers(c.text);
    // Fatal on purpose: the loop below uses one index for both lists, so their sizes have to agree
    // first.
    ASSERT_EQ(got.size(), c.answers.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].answer, c.answers[i]) << i;
  }
  EXPECT_EQ(ParseAnswers(" maybe ,x")[0].word, "maybe");
}

TEST(ScriptedAnswers, EachCallTakesTheNextAnswerUntilTheListIsUsedUp) {
  setenv("TIDALIX_ANSWERS", "YES,NO", 1);
  ResetScriptedAnswers();
  ScriptedAnswer a;
  ASSERT_TRUE(NextScriptedAnswer(&a));
  EXPECT_EQ(a.answer, Answer::Yes);
  ASSERT_TRUE(NextScriptedAnswer(&a));
  EXPECT_EQ(a.answer, Answer::No);
  EXPECT_FALSE(NextScriptedAnswer(&a));
  // A new list starts over.
  setenv("TIDALIX_ANSWERS", "ESC", 1);
  // No reset before this call: the changed value alone starts the new list, though the old one was
  // used up.
  ASSERT_TRUE(NextScriptedAnswer(&a));
  EXPECT_EQ(a.answer, Answer::Esc);
  unsetenv("TIDALIX_ANSWERS");
  ResetScriptedAnswers();
}

}  // namespace
}  // namespace platform::user32
