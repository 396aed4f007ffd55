// SPDX-License-Identifier: MIT
// Message lookups by slot and the one-argument formatter.
#include <gtest/gtest.h>

#include <string>

#include "data/uninstall_data.h"
#include "shell/messages.h"

namespace {

class MessagesTest : public ::testing::Test {
 protected:
  void Use(std::initializer_list<const char*> texts) {
    storage_.assign(texts.begin(), texts.end());
    list_.clear();
    for (auto& s : storage_) list_.push_back(s.data());
    list_.push_back(nullptr);
    UninstallData.Messages.List = list_.data();
  }
  void TearDown() override { UninstallData.Messages.List = nullptr; }
  std::string Format(int slot, const char* argument) {
    std::string buffer(MESSAGE_BUFFER_SIZE + 16, '\x7f');
    FormatMessageText(buffer.data(), slot, argument);
    // Nothing beyond the 1024-byte buffer is touched.
    EXPECT_EQ(buffer.substr(MESSAGE_BUFFER_SIZE), std::string(16, '\x7f'));
    return buffer.c_str();
  }
  std::vector<std::string> storage_;
  std::vector<char*> list_;
};

TEST_F(MessagesTest, GetMessageTextBySlot) {
  Use({"caption", "", "done"});
  struct Row {
    int list, slot;
    const char* text;
  } rows[] = {{0, 0, "caption"}, {0, 1, ""}, {0, 2, "done"}, {0, 3, ""}, {0, 11, ""},
              {0, -1, ""},       {1, 0, ""}, {-1, 0, ""},    {2, 2, ""}};
  for (const Row& r : rows) {
    const char* text = GetMessageText(r.list, r.slot);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, r.text) << r.list << "/" << r.slot;
  }
  // An empty text is a real slot: its pointer is the table's own, not the shared empty string.
  EXPECT_EQ(GetMessageText(0, 1), list_[1]);

  UninstallData.Messages.List = nullptr;
  for (int slot : {0, 1, 2}) EXPECT_STREQ(GetMessageText(0, slot), "");
}

TEST_F(MessagesTest, FormatMessageTextTreatsTheTextAsDataNotAFormat) {
  struct Row {
    const char* text;
    const char* argument;
    const char* expected;
  } rows[] = {
      {"Out of memory!", "C:\\X.EXE", "Out of memory!"},
      {"File %s is damaged.", "C:\\X.EXE", "File C:\\X.EXE is damaged."},
      {"%s", "C:\\A", "C:\\A"},
      {"100%% sure", "C:\\A", "100%% sure"},                     // no %s: copied as it stands
      {"100%% sure: %s", "C:\\A", "100% sure: C:\\A"},           // with %s: %% is one percent
      {"%S and %d", "C:\\A", "%S and %d"},                       // no %s: unchanged
      {"%s then %d %x %n %p %S", "P", "P then %d %x %n %p %S"},  // other sequences stay
      {"%s and %s", "P", "P and %s"},                            // only the first %s takes the argument
      {"%%s", "P", "%s"},                                        // the doubled percent wins
      {"end %", "P", "end %"},
      {"%s end %", "P", "P end %"},
      {"%s", "", ""},
      {"a\nb %s\nc", "C:\\F", "a\nb C:\\F\nc"},
      {"", "P", ""},
  };
  for (const Row& r : rows) {
    Use({"caption", r.text});
    EXPECT_EQ(Format(1, r.argument), r.expected) << r.text;
  }
  // A slot the table lacks formats as the empty text.
  EXPECT_EQ(Format(5, "P"), "");
}

TEST_F(MessagesTest, FormatMessageTextCutsTo1023Bytes) {
  const std::string longText(2000, 'a');
  const std::string longPath(1500, 'p');
  const std::string withPath = "x%s" + std::string(50, 'b');
  Use({"caption", longText.c_str(), withPath.c_str(), "%s%%"});
  EXPECT_EQ(Format(1, "P"), longText.substr(0, 1023));
  EXPECT_EQ(Format(2, longPath.c_str()), ("x" + longPath).substr(0, 1023));
  EXPECT_EQ(Format(3, std::string(1022, 'q').c_str()), std::string(1022, 'q') + "%");
  EXPECT_EQ(Format(3, std::string(1023, 'q').c_str()), std::string(1023, 'q'));
}

}  // namespace
