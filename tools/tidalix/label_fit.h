// SPDX-License-Identifier: MIT
// Whether the localized button labels of an uninstall fit the buttons of the real dialogs on
// Windows, where a label too wide is clipped: the write-protected prompt's four buttons
// (res/remover.rc, 50 x 14 dialog units, 8 point "MS Shell Dlg") and the standard buttons of
// the message boxes in the machine's language, taken to be as wide.
//
// The rule, kept simple: a dialog unit is a quarter of the font's average character width, so
// a character of the label takes 4 units and a double-byte one of the Japanese, Chinese and
// Korean code pages (an East Asian wide character) takes 8; the access key's "&" takes none.
// A label fits when it leaves a unit each side for the button's edges. For MS Shell Dlg at
// 8 points on 96 DPI the base units are 6 x 13 pixels, so a button 50 units wide is 75 pixels.
#pragma once

#include <string>
#include <vector>

#include "tools/tidalix/manifest.h"

namespace tidalix {

// The prompt's buttons, as res/remover.rc makes them (a test holds the two to each other).
constexpr int kPromptButtonWidth = 50;
constexpr int kPromptButtonHeight = 14;
constexpr int kPromptFontPoints = 8;
constexpr const char* kPromptFont = "MS Shell Dlg";

// The width of a label (UTF-8, "&" marks) in dialog units.
int LabelWidth(const std::string& label);
// Whether a label fits a button `buttonWidth` units wide.
bool LabelFits(const std::string& label, int buttonWidth);

// A line for each label of the manifest's texts (yes, yesToAll, no, noToAll) and each standard
// button label of `language` that does not fit: what it is, its width and the room it has.
std::vector<std::string> LabelFitWarnings(const Manifest& manifest, const std::string& language);

// Writes LabelFitWarnings on standard error, each as "tidalix try: warning: ...".
void WarnOfLabelsThatDoNotFit(const Manifest& manifest, const std::string& language);

}  // namespace tidalix
