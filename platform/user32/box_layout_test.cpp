// SPDX-License-Identifier: MIT
// The frame of a box: wrapping, buttons, access keys and widths, from plain screen captures.
#include "platform/user32/box_layout.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform::user32 {
namespace {

// What a frame leaves on the screen: its lines without the attributes' escapes.
std::vector<std::string> Capture(const std::string& frame) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < frame.size(); ++i) {
    // Skips to the closing 'm', and the loop's own ++i then steps over it. This suits the
    // underline escapes DrawBox writes; a sequence with another ending would swallow text up to
    // the next 'm'.
    if (frame[i] == '\x1b') {
      while (i < frame.size() && frame[i] != 'm') ++i;
      continue;
    }
    if (frame[i] == '\r') continue;
    if (frame[i] == '\n') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    line += frame[i];
  }
  // Keeps a last line that has no line feed. DrawBox ends each line with "\r\n", so its frames add
  // nothing here.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST(Frame, WithAttributesTheAccessKeyIsUnderlinedAndTheFocusBracketed) {
  // The focus is an index into the buttons, not an id: 1 picks "&No", whose id is 7.
  std::string frame = DrawBox("Title", "first line\nsecond", {{"&Yes", 6}, {"&No", 7}, {"Cancel", 2}}, 1, BoxLook{});
  // An unfocused button has two blanks where the brackets would be, so moving the focus does not
  // change any width.
  EXPECT_NE(frame.find("  \x1b[4mY\x1b[24mes  "), std::string::npos);
  EXPECT_NE(frame.find("[ \x1b[4mN\x1b[24mo ]"), std::string::npos);
  // The buttons take 7, 6 and 10 columns, 25 with the blanks between them. The inside keeps its
  // minimum of 30, so the row starts (30 - 25) / 2 = 2 columns in and the odd column falls on the
  // right.
  EXPECT_EQ(Capture(frame), (std::vector<std::string>{
                                "+- Title ----------------------+",
                                "|                              |",
                                "|  first line                  |",
                                "|  second                      |",
                                "|                              |",
                                "|    Yes   [ No ]   Cancel     |",
                                "+------------------------------+",
                            }));
}

// Screen captures of boxes, plain (as TERM=dumb gets them) or with attributes taken away:
// the widths of a terminal and the texts a box can hold.
TEST(Frame, ScreenCapturesAtEveryWidth) {
  // Used at 24 columns, where a button row may take 24 - 2 - 4 = 18. With their plain keys the
  // buttons are 11, 18, 10 and 17 wide, so no two fit side by side and each gets a row of its own.
  const std::vector<BoxButton> four = {{"&Yes", 6}, {"Yes to &all", 1001}, {"&No", 7}, {"N&o to all", 1002}};
  struct {
    const char* what;
    size_t columns;
    BoxIcon icon;
    std::string caption, text;
    std::vector<BoxButton> buttons;
    std::vector<std::string> screen;
  } cases[] = {
      {"words wrap at blanks",
       44,
       BoxIcon::None,
       "Sample Tools Uninstall",
       "This removes Sample Tools and all of its parts from your computer.",
       {{"OK", 1}, {"Cancel", 2}},
       {"+- Sample Tools Uninstall ---------------+", "|                                        |",
        "|  This removes Sample Tools and all of  |", "|  its parts from your computer.         |",
        "|                                        |", "|           [ OK ]   Cancel              |",
        "+----------------------------------------+"}},
      {"the icon leads the text, the plain access key follows the label",
       50,
       BoxIcon::Question,
       "Q",
       "Delete it?\nReally?",
       {{"&Yes", 6}, {"&No", 7}},
       {"+- Q --------------------------+", "|                              |", "|  (?) Delete it?              |",
        "|      Really?                 |", "|                              |", "|    [ Yes (Y) ]   No (N)      |",
        "+------------------------------+"}},
      {"a narrow terminal wraps the button row",
       24,
       BoxIcon::Warning,
       "Write-protected",
       "Delete README.TXT?",
       four,
       {"+- Write-protected ----+", "|                      |", "|  /!\\ Delete          |", "|      README.TXT?     |",
        "|                      |", "|     [ Yes (Y) ]      |", "|    Yes to all (a)    |", "|        No (N)        |",
        "|    No to all (o)     |", "+----------------------+"}},
      {"wide characters take two columns",
       40,
       BoxIcon::Information,
       "\xE5\x89\x8A\xE9\x99\xA4",
       "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE5\x89\x8A\xE9\x99\xA4"
       "\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81\x8B\xEF\xBC\x9F",
       {{"\xE3\x81\xAF\xE3\x81\x84(&Y)", 6}},
       {"+- \xE5\x89\x8A\xE9\x99\xA4 -------------------------+", "|                                |",
        "|  (i) \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE5\x89\x8A\xE9\x99\xA4"
        "\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81\x8B\xEF\xBC\x9F  |",
        "|                                |", "|          [ \xE3\x81\xAF\xE3\x81\x84(Y) ]           |",
        "+--------------------------------+"}},
      {"a word longer than a line is cut, a caption too long is shortened",
       20,
       BoxIcon::None,
       "A very long caption indeed",
       "Supercalifragilistic",
       {{"OK", 1}},
       {"+- A very long... -+", "|                  |", "|  Supercalifragi  |", "|  listic          |",
        "|                  |", "|      [ OK ]      |", "+------------------+"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoxLook look;
    // The frame may come out narrower than this, because the inside grows only to its widest part.
    // At 44 columns the longest wrapped line is 36 wide, which gives an inside of 40 and a frame
    // of 42.
    look.columns = c.columns;
    look.attributes = false;
    look.icon = c.icon;
    std::string frame = DrawBox(c.caption, c.text, c.buttons, 0, look);
    // Checked on the raw frame, because Capture would drop the escapes and hide them.
    EXPECT_EQ(frame.find('\x1b'), std::string::npos) << "plain text has no escapes";
    std::vector<std::string> screen = Capture(frame);
    // At 20 columns a line holds 14: the long word is cut after 14 letters, and the caption keeps
    // 11 columns plus "...". The label that already ends in "(&Y)" gets no second key after it.
    EXPECT_EQ(screen, c.screen);
    for (const std::string& line : screen) {
      EXPECT_LE(TextWidth(line), c.columns) << line;
      // Widths are compared in columns, not bytes, so a line of wide characters must end at the
      // same edge as the dashes.
      EXPECT_EQ(TextWidth(line), TextWidth(screen[0])) << "a frame never breaks: " << line;
    }
  }
}

TEST(Frame, JapaneseWrapsBetweenCharactersButNeverBeforeAClosingMark) {
  BoxLook look;
  look.columns = 20;  // seven wide characters a line
  look.attributes = false;
  // "aiueokaki." then "kuke": the full stop may not begin a line, so "ki" goes with it.
  std::string text =
      "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B\xE3\x81\x8D"
      "\xE3\x80\x82\xE3\x81\x8F\xE3\x81\x91";
  // The first line keeps six characters, 12 of its 14 columns, and is filled with blanks up to the
  // edge. An empty caption leaves the top edge as plain dashes.
  EXPECT_EQ(Capture(DrawBox("", text, {{"OK", 1}}, 0, look)),
            (std::vector<std::string>{
                "+------------------+",
                "|                  |",
                "|  \xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B    |",
                "|  \xE3\x81\x8D\xE3\x80\x82\xE3\x81\x8F\xE3\x81\x91        |",
                "|                  |",
                "|      [ OK ]      |",
                "+------------------+",
            }));
}

TEST(Frame, NoWidthBreaksTheFrame) {
  const char* const texts[] = {
      "The following file is write-protected:\nC:\\Program Files\\Sample Tools\\README.TXT\nDo you want to delete it?",
      // A break at the blank leaves more than a line: narrow kana, then a mark no line may begin with.
      " \xEF\xBE\x92\xEF\xBE\x90x\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xAB "
      "\xEF\xBE\x92\xE3\x83\x88\xE3\x83\xBC\xE3\x83\xBC\xE3\x83\xAB",
  };
  for (const char* text : texts)
    for (size_t columns = 1; columns <= 90; ++columns) {
      BoxLook look;
      look.columns = columns;
      look.icon = BoxIcon::Error;
      std::vector<std::string> screen =
          Capture(DrawBox("Sample Tools Uninstall", text,
                          {{"&Yes", 6}, {"Yes to &all", 1001}, {"&No", 7}, {"N&o to all", 1002}}, 2, look));
      for (const std::string& line : screen) {
        // The limit is 16 for narrower terminals, matching the least width DrawBox lays out for.
        EXPECT_LE(TextWidth(line), std::max<size_t>(columns, 16)) << columns << ": " << line;
        EXPECT_EQ(TextWidth(line), TextWidth(screen[0])) << columns << ": " << line;
      }
    }
}

// Labels come from the uninstall block like texts do: a control byte in one, an escape above
// all, reaches the terminal as a blank, never as itself.
TEST(Frame, ControlBytesOfALabelAreBlanks) {
  // The two modes build a label differently: one wraps the key in escapes, the other repeats it in
  // parentheses. In "&\x1b[2JNo" the key itself is a control byte, so both paths are tried with
  // it.
  for (bool attributes : {true, false}) {
    BoxLook look;
    look.attributes = attributes;
    std::string frame =
        DrawBox("T", "text", {{"&Yes\x1b]0;owned\x07", 6}, {"&\x1b[2JNo", 7}, {"Ca\tn\ncel", 2}}, 0, look);
    std::string rest = frame;
    // Takes out the sequences the frame writes itself, so a control byte still left can only have
    // come from a label. Searching again from the start after each erase finds them all.
    for (const char* allowed : {"\x1b[4m", "\x1b[24m", "\r\n"})
      for (size_t at = rest.find(allowed); at != std::string::npos; at = rest.find(allowed))
        rest.erase(at, strlen(allowed));
    // The cast matters where char is signed: bytes of 0x80 and above would be negative and count
    // as below 0x20.
    for (char c : rest) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << attributes << ": " << frame;
    std::vector<std::string> screen = Capture(frame);
    // Each replaced byte takes one column as a blank, so the padding still adds up and the right
    // edge stays straight.
    for (const std::string& line : screen) EXPECT_EQ(TextWidth(line), TextWidth(screen[0])) << line;
  }
}

TEST(Frame, AccessKeys) {
  EXPECT_EQ(AccessKey("&Yes"), "y");
  EXPECT_EQ(AccessKey("Yes to &All"), "a");
  // "&&" is skipped as a pair, so its second "&" is not taken as the mark of the blank after it.
  EXPECT_EQ(AccessKey("Fish && &Chips"), "c");
  EXPECT_EQ(AccessKey("OK"), "");
  // A final "&" has no character after it and marks nothing.
  EXPECT_EQ(AccessKey("end&"), "");
  EXPECT_EQ(AccessKey("T\xC3\xBCm\xC3\xBCne e&v\xC3\xA9t"), "v");
  // The key is the whole two-byte character, not its first byte, and it comes back unchanged
  // because only A-Z are folded.
  EXPECT_EQ(AccessKey("&\xC3\x9C"), "\xC3\x9C");
  EXPECT_EQ(PlainLabel("Fish && &Chips"), "Fish & Chips");
}

}  // namespace
}  // namespace platform::user32
