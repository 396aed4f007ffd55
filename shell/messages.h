// SPDX-License-Identifier: MIT
// The message table: every text the user sees comes from the block's list 0, by slot number.
#pragma once

#include "windows.h"

// Slots of list 0.
constexpr int MSG_CAPTION = 0;
constexpr int MSG_CONFIRM = 1;
constexpr int MSG_DONE = 2;
constexpr int MSG_BTN_YES = 3;
constexpr int MSG_BTN_YES_ALL = 4;
constexpr int MSG_BTN_NO = 5;
constexpr int MSG_BTN_NO_ALL = 6;
constexpr int MSG_NO_MEMORY = 7;
constexpr int MSG_BAD_DATA = 8;
constexpr int MSG_ASK_READONLY = 9;
constexpr int MSG_ASK_SHARED = 10;

// Size of every buffer a formatted message is put into.
constexpr int MESSAGE_BUFFER_SIZE = 1024;

// The text of a slot; the static empty string for a list other than 0, a missing table or a
// slot beyond the list's end. Never null.
const char* GetMessageText(int list, int slot);

// Puts the text of a slot into `destination` (MESSAGE_BUFFER_SIZE bytes). In a text that holds
// "%s", the first "%s" becomes `argument` and "%%" becomes "%"; every other percent sequence
// stays as it stands. A text without "%s" is copied unchanged. The result is cut to fit.
void FormatMessageText(char* destination, int slot, const char* argument);

// A message box owned by MainWindow (none before it exists), captioned with MSG_CAPTION.
// Returns the box's answer, 0 when it failed.
int ShowMessage(const char* text, UINT style);
