// The three screens a message box or dialog is shown on: scripted (TIDALIX_ANSWERS, even
// empty), the process's controlling terminal, or none. Also the parts that boxes and dialogs
// share: the scripted answers, the terminal with its keys, and the drawing of a framed box.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::user32 {

enum class ScreenKind { Scripted, Terminal, None };

// Chosen anew for every box: scripted when TIDALIX_ANSWERS is set, else the terminal when
// /dev/tty opens, else none.
ScreenKind ChooseScreen();
const char* ScreenName(ScreenKind kind);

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

// A key read from the terminal.
struct Key {
  // Resize: the terminal changed its size; the box is drawn anew.
  enum Kind { Next, Previous, Enter, Space, Escape, Close, Char, End, Resize, Other } kind = Other;
  std::string utf8;  // the character typed, for Char
};

// The key that starts with the byte `first` read from a terminal: `next` gives the byte after,
// waiting up to `timeoutMs` for it, and false when none came. An escape sequence (arrows,
// Shift+Tab) is read to its final byte; a character, to its last UTF-8 byte.
Key DecodeKey(unsigned char first, const std::function<bool(int timeoutMs, unsigned char* out)>& next);

// The controlling terminal, in raw mode while this object lives; the mode it had is restored
// when it goes, and also when the process is ended by a signal while the box is up.
class Terminal {
 public:
  // Null when the process has no controlling terminal.
  static std::unique_ptr<Terminal> Open();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Write(const std::string& text);
  // Waits for the next key; End when the terminal is gone.
  Key ReadKey();
  // Draws (or redraws in place) a box drawn with DrawBox; after a resize, on a cleared screen.
  // Without attributes, each drawing follows the last one.
  void Show(const std::string& frame);
  // Leaves the cursor below the last box.
  void Finish();
  // How a box is drawn here: the terminal's width (80 when it does not say) and whether it takes
  // attributes (not when TERM is unset, empty or "dumb").
  struct BoxLook Look() const;

 private:
  explicit Terminal(int fd);
  int fd_;
  bool restore_ = false;
  unsigned char saved_[64] = {};  // the termios found, kept opaque here
  int shownLines_ = 0;
  bool resized_ = false;
};

// A button as the screens show it: its label (UTF-8, "&" marking the access key) and its id.
struct BoxButton {
  std::string label;
  int id = 0;
};

// The icon a message box shows, from its MB_ICON bits.
enum class BoxIcon { None, Error, Question, Warning, Information };
BoxIcon IconOfStyle(unsigned style);

// How a box is drawn: within `columns` of the terminal, with attributes (the access key
// underlined) or as plain text (the access key in parentheses after the label), with its icon.
struct BoxLook {
  size_t columns = 80;
  bool attributes = true;
  BoxIcon icon = BoxIcon::None;
};

// The frame of a box, never wider than the look's columns (however narrow, down to 16): the
// caption on its top edge (shortened with "..." when it does not fit), the icon, the text lines
// (UTF-8, line breaks kept, long lines wrapped at blanks, after a hyphen within a word or between
// two East Asian wide characters but never before a closing mark, a word longer than a line
// cut), the buttons in rows (as many as fit in one row, centred) with the focused one in
// brackets, a label too long for a row shortened with its access key shown after it. East Asian
// wide characters take two columns. Lines end with "\r\n".
std::string DrawBox(const std::string& caption, const std::string& text, const std::vector<BoxButton>& buttons,
                    int focus, const BoxLook& look);

// Columns a UTF-8 text takes on a terminal: two for an East Asian wide character, none for a
// combining mark, one for any other.
size_t TextWidth(const std::string& utf8);

// The access key of a label: the character after a single "&", lower case; "" when none.
std::string AccessKey(const std::string& label);
// The label without its marks ("&&" gives one "&").
std::string PlainLabel(const std::string& label);
// The key folded as access keys are compared (lower case for A-Z).
std::string FoldKey(const std::string& utf8);

}  // namespace platform::user32
