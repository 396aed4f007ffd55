// SPDX-License-Identifier: MIT
// Any TIDALIX_ANSWERS text: the machine's scripted screen and ANSWER.EXE, which answers the boxes
// on Wine, read the same answers from it, in the same order.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/user32/screen.h"
#include "tests/wine/answer_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // an environment variable ends at its first NUL
  std::vector<platform::user32::ScriptedAnswer> machine = platform::user32::ParseAnswers(text);
  std::vector<std::string> wine = SplitAnswers(text.c_str());
  if (machine.size() != wine.size()) std::abort();
  for (size_t i = 0; i < wine.size(); ++i) {
    std::string word = machine[i].word;
    for (char& c : word)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (word != wine[i]) std::abort();
    // A word either names an answer on both or on neither.
    static const char* const kWords[] = {"OK", "CANCEL", "YES", "NO", "YESALL", "NOALL", "ENTER", "ESC", "CLOSE"};
    bool known = false;
    for (const char* w : kWords) known = known || wine[i] == w;
    if (known != (machine[i].answer != platform::user32::Answer::Unknown)) std::abort();
  }
  return 0;
}
