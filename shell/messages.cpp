// SPDX-License-Identifier: MIT
// The message table lookups, the one-argument formatter and the program's message box.
//
// A block's text is never handed to a formatter as its format string: the only conversion a
// text may hold is the one "%s" for the path, so anything else in it is copied as it stands.
#include "shell/messages.h"

#include <cstring>

#include "data/uninstall_data.h"
#include "shell/globals.h"
#include "shell/run_log.h"

namespace {
char EmptyText[] = "";
}

const char* GetMessageText(int list, int slot) {
  if (list != 0) return EmptyText;
  char** texts = UninstallData.Messages.List;
  if (texts == nullptr || slot < 0) return EmptyText;
  for (int i = 0; texts[i] != nullptr; ++i) {
    if (i == slot) return texts[i];
  }
  return EmptyText;
}

void FormatMessageText(char* destination, int slot, const char* argument) {
  const char* text = GetMessageText(0, slot);
  const size_t limit = MESSAGE_BUFFER_SIZE - 1;
  size_t out = 0;
  auto put = [&](char c) {
    if (out < limit) destination[out++] = c;
  };
  if (std::strstr(text, "%s") == nullptr) {
    for (const char* p = text; *p != '\0'; ++p) put(*p);
    destination[out] = '\0';
    return;
  }
  bool inserted = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else if (p[0] == '%' && p[1] == 's' && !inserted) {
      for (const char* a = argument != nullptr ? argument : ""; *a != '\0'; ++a) put(*a);
      inserted = true;
      ++p;
    } else {
      put(*p);
    }
  }
  destination[out] = '\0';
}

int ShowMessage(const char* text, UINT style) {
  // An unattended run shows no box: the text goes to the log, and the answer is none (0).
  if (UnattendedMode) {
    LogLine("not shown", text, "unattended");
    return 0;
  }
  int answer = MessageBoxA(MainWindow, text, GetMessageText(0, MSG_CAPTION), style);
  LogLine("asked", text, AnswerName(answer));
  return answer;
}
