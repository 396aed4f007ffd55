// SPDX-License-Identifier: MIT
// Localized button labels measured against the real dialogs' buttons (see label_fit.h).
#include "tools/tidalix/label_fit.h"

#include <cstdio>

#include "platform/user32/screen.h"

namespace tidalix {

int LabelWidth(const std::string& label) {
  // A column of the terminal is a character's average width; a wide character takes two.
  return 4 * static_cast<int>(platform::user32::TextWidth(platform::user32::PlainLabel(label)));
}

bool LabelFits(const std::string& label, int buttonWidth) { return LabelWidth(label) <= buttonWidth - 2; }

std::vector<std::string> LabelFitWarnings(const Manifest& manifest, const std::string& language) {
  std::vector<std::string> out;
  auto check = [&](const std::string& label, const std::string& what, const std::string& where) {
    if (label.empty() || LabelFits(label, kPromptButtonWidth)) return;
    out.push_back(what + " \"" + platform::user32::PlainLabel(label) + "\" (" + where + ") is " +
                  std::to_string(LabelWidth(label)) + " dialog units wide; the button has room for " +
                  std::to_string(kPromptButtonWidth - 2) + " (" + std::to_string(kPromptButtonWidth) + "x" +
                  std::to_string(kPromptButtonHeight) + ", " + std::to_string(kPromptFontPoints) + "pt \"" +
                  kPromptFont + "\"): Windows clips it");
  };
  // The texts' slots of the prompt's buttons: yes, yesToAll, no, noToAll.
  for (size_t slot = 3; slot <= 6; ++slot)
    check(manifest.texts[slot], std::string("texts.") + kTextSlots[slot], "a button of the write-protected prompt");
  for (const std::string& label : platform::user32::StandardButtonLabels(language))
    check(label, "the standard button", "of a message box, language " + language);
  return out;
}

void WarnOfLabelsThatDoNotFit(const Manifest& manifest, const std::string& language) {
  for (const std::string& w : LabelFitWarnings(manifest, language))
    std::fprintf(stderr, "tidalix try: warning: %s\n", w.c_str());
}

}  // namespace tidalix
