// SPDX-License-Identifier: MIT
// The uninstaller's built-in texts: for each language the tool knows, the eleven texts a manifest
// may leave out, written as that language's Windows says them. `pack` and `install` take them for
// every text the manifest does not give, in the language of the computer unless told otherwise.
#pragma once

#include <string>
#include <vector>

#include "tools/tidalix/manifest.h"

namespace tidalix {

struct TextLanguage {
  const char* code;       // "en", "de", ...
  unsigned codepage;      // the ANSI code page its texts are written in on Windows
  const char* texts[11];  // UTF-8, slot order; "{product}" stands for the product's name
};

// Every language with built-in texts: en, de, fr, es, tr, ja, ru, pl, cs, zh, ko.
const std::vector<TextLanguage>& TextLanguages();
// The language called `code`, or null.
const TextLanguage* FindTextLanguage(const std::string& code);
// "en, de, fr, ..." for messages and help, and the codes one by one.
std::string TextLanguageList();
std::vector<std::string> TextLanguageCodes();

// The language of the computer the tool works on (the machine's on the host build, the user's
// on Windows), as one of TextLanguages()' codes; "en" for any other.
std::string ComputerLanguage();

// The built-in text of `slot` in `language` for `product`.
std::string DefaultText(const TextLanguage& language, int slot, const std::string& product);

// Which texts a manifest takes from which language: each slot left empty in `manifest` gets the
// built-in text of `language`. `filled` (may be null) receives the slots filled in.
void FillDefaultTexts(Manifest* manifest, const TextLanguage& language, std::vector<int>* filled);

}  // namespace tidalix
