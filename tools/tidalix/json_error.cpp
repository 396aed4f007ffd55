// The place and the reason of a JSON syntax error (see json_error.h).
#include "tools/tidalix/json_error.h"

#include <nlohmann/json.hpp>

namespace tidalix {
namespace {

// Hints for the mistakes a hand-written manifest makes most.
std::string Hint(const std::string& reason) {
  if (reason.find("after backslash") != std::string::npos)
    return " (in JSON a backslash is written twice: \"C:\\\\Program Files\")";
  if (reason.find("UTF-8") != std::string::npos)
    return " (a manifest is UTF-8; save it as UTF-8, not in a Windows code page)";
  if (reason.find("control character") != std::string::npos)
    return " (a line break inside a string is written \\n)";
  if (reason.find("unexpected string literal; expected '}'") != std::string::npos ||
      reason.find("unexpected '{'; expected ']'") != std::string::npos)
    return " (is a comma missing before it?)";
  if (reason.find("unexpected '}'") != std::string::npos || reason.find("unexpected ']'") != std::string::npos)
    return " (a comma before it that has nothing after it?)";
  return "";
}

// The offset of the first byte that starts no well-formed UTF-8 character, or npos.
size_t FirstBadUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return i;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return i;
    i += n;
  }
  return std::string::npos;
}

}  // namespace

std::string JsonSyntaxError(const std::string& text) {
  // A second, throwing parse only for a text already found not to be JSON: it tells where.
  try {
    nlohmann::json parsed = nlohmann::json::parse(text);
    (void)parsed;
    return "";
  } catch (const nlohmann::json::parse_error& e) {
    size_t at = e.byte == 0 ? 0 : std::min(e.byte - 1, text.size());
    // The parser notices a bad byte only where it gives up; the place is the byte itself.
    std::string what = e.what();
    if (what.find("UTF-8") != std::string::npos) at = std::min(at, FirstBadUtf8(text));
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        ++column;  // a character starts here: UTF-8 continuation bytes belong to the one before
      }
    }
    std::string reason = what;
    // nlohmann's own text: "[json.exception.parse_error.101] parse error at line 1, column 2:
    // syntax error while parsing value - invalid literal; last read: 'x'".
    size_t dash = reason.find(" - ");
    if (dash != std::string::npos) reason = reason.substr(dash + 3);
    else if (size_t colon = reason.find(": "); colon != std::string::npos) reason = reason.substr(colon + 2);
    if (at >= text.size() && reason.find("end of input") == std::string::npos) reason += " (at the end of the file)";
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason + Hint(reason);
  } catch (const std::exception& e) {
    return std::string("not valid JSON: ") + e.what();
  }
}

}  // namespace tidalix
