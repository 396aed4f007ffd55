// SPDX-License-Identifier: MIT
// The frame of a message box or dialog as a terminal shows it: caption, icon, text and buttons
// laid out within the terminal's width, and the access keys of the buttons' labels.
#pragma once

#include <string>
#include <vector>

#include "platform/user32/screen_text.h"

namespace platform::user32 {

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

// A frame of DrawBox centred on a terminal `columns` wide: every line led by the same blanks.
std::string CentredFrame(const std::string& frame, size_t columns);

// The access key of a label: the character after a single "&", lower case; "" when none.
std::string AccessKey(const std::string& label);
// The label without its marks ("&&" gives one "&").
std::string PlainLabel(const std::string& label);
// The key folded as access keys are compared (lower case for A-Z).
std::string FoldKey(const std::string& utf8);

}  // namespace platform::user32
