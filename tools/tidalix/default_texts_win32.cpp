// SPDX-License-Identifier: MIT
// The language of the built-in texts in TIDALIX.EXE: the user's language as Windows reports it,
// by its primary language identifier (Chinese only in its simplified form).
#include "windows.h"

#include "tools/tidalix/default_texts.h"

namespace tidalix {

std::string ComputerLanguage() {
  struct {
    WORD primary;
    const char* code;
  } const kPrimary[] = {{LANG_ENGLISH, "en"}, {LANG_GERMAN, "de"},   {LANG_FRENCH, "fr"},  {LANG_SPANISH, "es"},
                        {LANG_TURKISH, "tr"}, {LANG_JAPANESE, "ja"}, {LANG_RUSSIAN, "ru"}, {LANG_POLISH, "pl"},
                        {LANG_CZECH, "cs"},   {LANG_CHINESE, "zh"},  {LANG_KOREAN, "ko"}};
  LANGID id = GetUserDefaultLangID();
  WORD primary = PRIMARYLANGID(id), sub = SUBLANGID(id);
  // The Chinese texts are the simplified ones of code page 936.
  if (primary == LANG_CHINESE && sub != SUBLANG_CHINESE_SIMPLIFIED && sub != SUBLANG_CHINESE_SINGAPORE) return "en";
  for (const auto& p : kPrimary)
    if (p.primary == primary) return p.code;
  return "en";
}

}  // namespace tidalix
