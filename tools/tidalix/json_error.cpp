// SPDX-License-Identifier: MIT
// The place and the reason of a JSON syntax error, and the places of a JSON text's members (see
// json_error.h).
#include "tools/tidalix/json_error.h"

#include <nlohmann/json.hpp>
#include <set>

namespace tidalix {
namespace {

// Hints for the mistakes a hand-written manifest makes most.
std::string Hint(const std::string& reason) {
  if (reason.find("after backslash") != std::string::npos)
    return " (in JSON a backslash is written twice: \"C:\\\\Program Files\")";
  if (reason.find("UTF-8") != std::string::npos)
    return " (a manifest is UTF-8; save it as UTF-8, not in a Windows code page)";
  if (reason.find("control character") != std::string::npos) return " (a line break inside a string is written \\n)";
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
    size_t n = c < 0x80                          ? 1
               : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 2
               : (c & 0xF0) == 0xE0              ? 3
               : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
    if (n == 0 || i + n > text.size()) return i;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return i;
    i += n;
  }
  return std::string::npos;
}

// Where the reader gave up and why: every error it finds (a number out of range as well as bad
// syntax) comes here with its place.
struct FirstError : nlohmann::json_sax<nlohmann::json> {
  bool found = false;
  size_t byte = 0;
  std::string token;  // the last one read
  std::string what;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string& last, const nlohmann::detail::exception& e) override {
    found = true;
    byte = position;
    token = last;
    what = e.what();
    return false;
  }
};

}  // namespace

bool JsonSyntaxErrorAt(const std::string& text, JsonPlace* place, std::string* why) {
  // A second reading only for a text already found not to be JSON: it tells where.
  FirstError e;
  if (nlohmann::json::sax_parse(text, &e) || !e.found) return false;
  size_t at = e.byte == 0 ? 0 : std::min(e.byte - 1, text.size());
  // The parser notices a bad byte only where it gives up; the place is the byte itself.
  std::string what = e.what;
  if (what.find("UTF-8") != std::string::npos) at = std::min(at, FirstBadUtf8(text));
  // A number out of range is found when it has been read whole; the place is where it starts.
  if (what.find("out_of_range") != std::string::npos && !e.token.empty())
    if (size_t start = text.rfind(e.token, at); start != std::string::npos) at = start;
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
  else if (size_t bracket = reason.find("] "); reason.rfind("[json.exception.", 0) == 0 && bracket != std::string::npos)
    reason = reason.substr(bracket + 2);  // "[json.exception.out_of_range.406] number overflow parsing '1e999'"
  if (at >= text.size() && reason.find("end of input") == std::string::npos) reason += " (at the end of the file)";
  place->line = line;
  place->column = column;
  *why = reason + Hint(reason);
  return true;
}

std::string JsonSyntaxError(const std::string& text) {
  JsonPlace place;
  std::string reason;
  if (!JsonSyntaxErrorAt(text, &place, &reason)) return "";
  return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column) + ": " + reason;
}

std::string JsonPointerStep(const std::string& key) {
  std::string step = "/";
  for (char c : key) step += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
  return step;
}

bool LocateJson(const std::string& text, JsonPlaces* out) {
  // One walk over the text, keeping the line and column of the byte at `i`: a column counts the
  // bytes that start a character, so a UTF-8 character takes one.
  size_t i = 0, line = 1, column = 1;
  auto advance = [&] {
    unsigned char c = static_cast<unsigned char>(text[i++]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  };
  auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) advance();
  };
  // A string from its opening quote: its decoded text (by the JSON reader, escapes and all). One
  // of printable ASCII only, no escape in it (a manifest's every key, as a rule), is what it holds.
  auto string = [&](std::string* decoded) {
    size_t start = i;
    bool plain = true;
    advance();
    while (i < text.size() && text[i] != '"') {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      plain = plain && c >= 0x20 && c < 0x7f && c != '\\';
      if (c == '\\' && i + 1 < text.size()) advance();
      advance();
    }
    if (i >= text.size()) return false;
    advance();
    if (plain) {
      decoded->assign(text, start + 1, i - start - 2);
      return true;
    }
    nlohmann::json j = nlohmann::json::parse(text.substr(start, i - start), nullptr, false);
    if (!j.is_string()) return false;
    *decoded = j.get<std::string>();
    return true;
  };
  struct Level {
    bool isArray;
    size_t index = 0;
    std::string pointer, shown;
    std::set<std::string> keys;
  };
  std::vector<Level> stack;
  // The pointer and the shown path of the value about to be read.
  std::string pointer, shown = "manifest";
  enum { kValue, kMember, kAfter } next = kValue;
  blanks();
  for (;;) {
    if (next == kValue) {
      if (i >= text.size()) return false;
      JsonPlace here{line, column};
      if (stack.empty()) out->at[""] = here;
      else if (stack.back().isArray) out->at[pointer] = here;
      char c = text[i];
      next = kAfter;
      if (c == '{' || c == '[') {
        advance();
        stack.push_back({c == '[', 0, pointer, shown, {}});
        blanks();
        if (i < text.size() && text[i] == (c == '[' ? ']' : '}')) {
          advance();
          stack.pop_back();
        } else if (c == '[') {
          pointer = stack.back().pointer + "/0";
          shown = stack.back().shown + "[0]";
          next = kValue;
        } else {
          next = kMember;
        }
      } else if (c == '"') {
        std::string ignored;
        if (!string(&ignored)) return false;
      } else {
        while (i < text.size() && std::string(",]} \t\r\n").find(text[i]) == std::string::npos) advance();
      }
    } else if (next == kMember) {
      // A member: its key, its colon, then its value.
      Level& top = stack.back();
      if (i >= text.size() || text[i] != '"') return false;
      JsonPlace at{line, column};
      std::string key;
      if (!string(&key)) return false;
      pointer = top.pointer + JsonPointerStep(key);
      shown = top.shown == "manifest" ? key : top.shown + "." + key;
      if (!top.keys.insert(key).second) out->twice.push_back({at, top.shown, key});
      else out->at[pointer] = at;
      blanks();
      if (i >= text.size() || text[i] != ':') return false;
      advance();
      blanks();
      next = kValue;
    } else {
      // After a value: a comma, or the end of the array or object around it.
      blanks();
      if (stack.empty()) return i == text.size();
      if (i >= text.size()) return false;
      Level& top = stack.back();
      if (text[i] == ',') {
        advance();
        blanks();
        if (top.isArray) {
          ++top.index;
          pointer = top.pointer + "/" + std::to_string(top.index);
          shown = top.shown + "[" + std::to_string(top.index) + "]";
          next = kValue;
        } else {
          next = kMember;
        }
        continue;
      }
      if (text[i] != (top.isArray ? ']' : '}')) return false;
      advance();
      stack.pop_back();
    }
  }
}

}  // namespace tidalix
