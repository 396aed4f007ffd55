// SPDX-License-Identifier: MIT
// Places in a JSON text: where a text stops being JSON (line, column and what was expected, in
// words a manifest's author can act on), and where each member and element of a JSON text stands,
// so that a complaint about a field can name its line and column.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace tidalix {

// A line and a column, both from 1; columns count characters, not bytes.
struct JsonPlace {
  size_t line = 1, column = 1;
};

// "line 3, column 22: invalid string: forbidden character after backslash ..." for a text that
// is not valid JSON; the empty text for valid JSON.
std::string JsonSyntaxError(const std::string& text);
// The same as a place and a reason ("invalid string: ..."); false for valid JSON.
bool JsonSyntaxErrorAt(const std::string& text, JsonPlace* place, std::string* reason);

// Where the parts of a valid JSON text stand, by JSON pointer: a member at its key ("/files/2/name"
// at the quote that opens "name"), an element at its first character ("/files/2"), the whole
// text ("") at its first character. A key an object holds twice is listed in `twice`, at its
// second occurrence, with the path of the object as a reader writes it ("files[1]", "manifest").
struct JsonPlaces {
  std::map<std::string, JsonPlace> at;
  struct Twice {
    JsonPlace place;
    std::string object, key;
  };
  std::vector<Twice> twice;
};
// False (and `out` partly filled) when the text is not JSON.
bool LocateJson(const std::string& text, JsonPlaces* out);
// A key as one step of a JSON pointer ("/" and "~" escaped).
std::string JsonPointerStep(const std::string& key);

}  // namespace tidalix
