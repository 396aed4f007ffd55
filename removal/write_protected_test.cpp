// SPDX-License-Identifier: MIT
// The write-protected prompt: its texts from the table, its answers, its one font and its brush.
#include "removal/write_protected.h"

#include "platform/core/hostcalls.h"
#include "removal/removal_test_util.h"
#include "shell/messages.h"

namespace {
using namespace blocktest;

class PromptTest : public RemovalTest {
 protected:
  void LoadTexts(const std::vector<std::string>& texts) { ASSERT_EQ(StartAndLoad(TypicalBlock({}, {}, {}, texts)), 1); }
};

TEST_F(PromptTest, EveryTextComesFromTheTable) {
  LoadTexts(TypicalTexts());
  Answers("YES");
  EXPECT_EQ(AskWriteProtected("C:\\Dir\\FILE.TXT"), IDYES);
  auto dialogs = Kind("dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  const auto& d = dialogs[0];
  EXPECT_EQ(d["template"], IDD_WRITEPROTECTED);
  EXPECT_EQ(d["title"], "Sample Uninstall");
  EXPECT_EQ(d["items"]["1000"], "The following file is write-protected:\nC:\\Dir\\FILE.TXT\nDelete it anyway?");
  EXPECT_EQ(d["items"]["6"], "&Yes");
  EXPECT_EQ(d["items"]["1001"], "Yes to &all");
  EXPECT_EQ(d["items"]["7"], "&No");
  EXPECT_EQ(d["items"]["1002"], "No to a&ll");
}

TEST_F(PromptTest, MissingAndPathlessSlotsShowAsTheyAre) {
  auto texts = TypicalTexts();
  texts[MSG_BTN_YES_ALL] = "";
  texts[MSG_ASK_READONLY] = "Write-protected file, 100%% sure?";
  texts.resize(MSG_ASK_READONLY + 1);  // slot 10 and beyond missing
  LoadTexts(texts);
  Answers("NO");
  EXPECT_EQ(AskWriteProtected("C:\\F.TXT"), IDNO);
  auto d = Kind("dialog").at(0);
  EXPECT_EQ(d["items"]["1001"], "");
  EXPECT_EQ(d["items"]["1000"], "Write-protected file, 100%% sure?");
}

TEST_F(PromptTest, AnswersAndFailures) {
  LoadTexts(TypicalTexts());
  struct Row {
    const char* answer;
    int result;
  } rows[] = {{"YES", IDYES},    {"YESALL", IDC_YESALL}, {"NO", IDNO},     {"NOALL", IDC_NOALL},
              {"ESC", IDCANCEL}, {"CLOSE", IDCANCEL},    {"ENTER", IDYES}, {"", IDNO}};
  for (const Row& r : rows) {
    Answers(r.answer);
    EXPECT_EQ(AskWriteProtected("C:\\F.TXT"), r.result) << r.answer;
  }
  Answers("YES");
  platform::FailNthCall(platform::HC_DIALOG, 1);
  EXPECT_EQ(AskWriteProtected("C:\\F.TXT"), IDNO);
  // No buffer for the question: no dialog at all.
  ResetTranscript();
  platform::FailNthCall(platform::HC_ALLOC, 1, true);
  int answer = AskWriteProtected("C:\\F.TXT");
  platform::FailNthCall(platform::HC_ALLOC, 0);
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(Kind("dialog").empty());
}

TEST_F(PromptTest, TwoPromptsCreateOneNormalWeightFont) {
  LoadTexts(TypicalTexts());
  Answers("NO,NO");
  // The dialog makes its own template font each time; the program adds one, at the first.
  platform::ResetHostCalls();
  AskWriteProtected("C:\\A.TXT");
  unsigned firstPrompt = platform::HostCallCount(platform::HC_FONT);
  HFONT first = DialogFont;
  platform::ResetHostCalls();
  AskWriteProtected("C:\\B.TXT");
  EXPECT_EQ(platform::HostCallCount(platform::HC_FONT) + 1, firstPrompt);
  ASSERT_NE(DialogFont, nullptr);
  EXPECT_EQ(DialogFont, first);
  LOGFONTA description = {};
  ASSERT_NE(GetObjectA(DialogFont, sizeof description, &description), 0);
  EXPECT_EQ(description.lfWeight, FW_NORMAL);
}

TEST_F(PromptTest, ColourMessagesPaintWithTheFaceBrush) {
  LoadTexts(TypicalTexts());
  ASSERT_NE(FaceBrush, nullptr);
  struct Row {
    UINT message;
    bool handled;
  } rows[] = {{WM_CTLCOLORMSGBOX, true}, {WM_CTLCOLOREDIT, false}, {WM_CTLCOLORLISTBOX, false},
              {WM_CTLCOLORBTN, true},    {WM_CTLCOLORDLG, true},   {WM_CTLCOLORSCROLLBAR, false},
              {WM_CTLCOLORSTATIC, true}, {WM_PAINT, false}};
  for (const Row& r : rows) {
    INT_PTR result = DialogCtlColor(nullptr, r.message, 0, 0);
    EXPECT_EQ(result, r.handled ? reinterpret_cast<INT_PTR>(FaceBrush) : 0) << r.message;
  }
  EXPECT_NE(FaceBrush, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
}

TEST_F(PromptTest, StockLightGreyBrushWhenTheSolidBrushCannotBeMade) {
  Attach(TypicalBlock({}, {}, {}));
  platform::FailNthCall(platform::HC_BRUSH, 1);
  Start();
  ASSERT_EQ(LoadUninstallData(), 1);
  EXPECT_EQ(FaceBrush, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  EXPECT_EQ(DialogCtlColor(nullptr, WM_CTLCOLORDLG, 0, 0), reinterpret_cast<INT_PTR>(FaceBrush));
  Answers("YES");
  EXPECT_EQ(AskWriteProtected("C:\\F.TXT"), IDYES);
  Finish();
  // Shut-down left the stock brush alone.
  LOGBRUSH brush = {};
  EXPECT_NE(GetObjectA(GetStockObject(LTGRAY_BRUSH), sizeof brush, &brush), 0);
}

}  // namespace
