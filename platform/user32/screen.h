// SPDX-License-Identifier: MIT
// The three screens a message box or dialog is shown on: scripted (TIDALIX_ANSWERS, even
// empty), the process's controlling terminal, or none. The parts that boxes and dialogs share
// have files of their own: the scripted answers, the terminal, its keys, and the frame.
#pragma once

#include <string>
#include <vector>

#include "platform/user32/box_layout.h"
#include "platform/user32/keys.h"
#include "platform/user32/scripted_answers.h"
#include "platform/user32/screen_text.h"
#include "platform/user32/terminal.h"

namespace platform::user32 {

enum class ScreenKind { Scripted, Terminal, None };

// Chosen anew for every box: scripted when TIDALIX_ANSWERS is set, else the terminal when
// /dev/tty opens, else none.
ScreenKind ChooseScreen();
const char* ScreenName(ScreenKind kind);

// The labels of the standard buttons of a message box in the machine language `language` (any
// other reads as "en"), "&" before the access key: OK, Cancel, Yes, No, Abort, Retry, Ignore,
// Try Again, Continue.
std::vector<std::string> StandardButtonLabels(const std::string& language);

}  // namespace platform::user32
