// Where a JSON text stops being JSON: line, column and what was expected, in words a manifest's
// author can act on.
#pragma once

#include <string>

namespace tidalix {

// "line 3, column 22: invalid string: forbidden character after backslash ..." for a text that
// is not valid JSON (columns count characters, from 1); the empty text for valid JSON.
std::string JsonSyntaxError(const std::string& text);

}  // namespace tidalix
