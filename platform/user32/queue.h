// SPDX-License-Identifier: MIT
// The thread's message queue, as the modal loops of message boxes and dialogs use it.
#pragma once

#include "windows.h"

namespace platform::user32 {

// Dispatches every message already waiting, without waiting for more. Returns false when the
// quit message came up; it is then left waiting again, so the caller's own loop sees it too.
bool DispatchPending();

// The name the transcript gives a broadcast message ("WM_FONTCHANGE", else "0x001D").
const char* MessageName(UINT message, char (&scratch)[8]);

}  // namespace platform::user32
