// The scripted answers: the parser of TIDALIX_ANSWERS, and the list taken one answer a box.
#include "platform/user32/screen.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform::user32 {
namespace {

TEST(ScriptedAnswers, ParsesTheListWhateverItHolds) {
  struct Case {
    const char* text;
    std::vector<Answer> answers;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"OK", {Answer::Ok}},
      {"ok, Cancel ,YES,no,YesAll,NOALL,enter,Esc,CLOSE",
       {Answer::Ok, Answer::Cancel, Answer::Yes, Answer::No, Answer::YesAll, Answer::NoAll, Answer::Enter,
        Answer::Esc, Answer::Close}},
      {"OK,,YES", {Answer::Ok, Answer::Unknown, Answer::Yes}},
      {",", {Answer::Unknown, Answer::Unknown}},
      {"MAYBE,OK", {Answer::Unknown, Answer::Ok}},
      {"YES ALL", {Answer::Unknown}},
      {"\xFF\x00OK", {Answer::Unknown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ScriptedAnswer> got = ParseAnswers(c.text);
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
  ASSERT_TRUE(NextScriptedAnswer(&a));
  EXPECT_EQ(a.answer, Answer::Esc);
  unsetenv("TIDALIX_ANSWERS");
  ResetScriptedAnswers();
}

TEST(Frame, ShowsCaptionTextAndButtonsWithAccessKeysAndFocus) {
  std::string frame = DrawBox("Title", "first line\nsecond", {{"&Yes", 6}, {"&No", 7}, {"Cancel", 2}}, 1);
  EXPECT_NE(frame.find("+- Title -"), std::string::npos);
  EXPECT_NE(frame.find("|  first line "), std::string::npos);
  EXPECT_NE(frame.find("|  second "), std::string::npos);
  EXPECT_NE(frame.find("  \x1b[4mY\x1b[24mes  "), std::string::npos);
  EXPECT_NE(frame.find("[ \x1b[4mN\x1b[24mo ]"), std::string::npos);
  EXPECT_NE(frame.find("  Cancel  "), std::string::npos);
  // Every line of the frame is as wide as the others, escapes aside.
  size_t width = 0;
  size_t start = 0;
  while (start < frame.size()) {
    size_t end = frame.find("\r\n", start);
    std::string line = frame.substr(start, end - start);
    std::string shown;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\x1b') {
        while (i < line.size() && line[i] != 'm') ++i;
        continue;
      }
      shown += line[i];
    }
    if (width == 0) width = shown.size();
    EXPECT_EQ(shown.size(), width) << shown;
    start = end + 2;
  }
}

TEST(Frame, WrapsLinesWiderThanTheTerminalAllows) {
  std::string frame = DrawBox("c", "abcdefghijklmnopqrstuvwxyz\xC3\xA9", {{"OK", 1}}, 0, 10);
  EXPECT_NE(frame.find("|  abcdefghij "), std::string::npos) << frame;
  EXPECT_NE(frame.find("|  klmnopqrst "), std::string::npos) << frame;
  EXPECT_NE(frame.find("|  uvwxyz\xC3\xA9 "), std::string::npos) << frame;  // by characters, not bytes
}

TEST(Frame, AccessKeys) {
  EXPECT_EQ(AccessKey("&Yes"), "y");
  EXPECT_EQ(AccessKey("Yes to &All"), "a");
  EXPECT_EQ(AccessKey("Fish && &Chips"), "c");
  EXPECT_EQ(AccessKey("OK"), "");
  EXPECT_EQ(AccessKey("end&"), "");
  EXPECT_EQ(AccessKey("T\xC3\xBCm\xC3\xBCne e&v\xC3\xA9t"), "v");
  EXPECT_EQ(AccessKey("&\xC3\x9C"), "\xC3\x9C");
  EXPECT_EQ(PlainLabel("Fish && &Chips"), "Fish & Chips");
}

}  // namespace
}  // namespace platform::user32
