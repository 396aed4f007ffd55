// SPDX-License-Identifier: MIT
// Texts between the machine's ANSI code page and UTF-8, through iconv. Windows code pages that
// iconv knows under another name (874, 932, 936, 949, 950) are mapped here once.
#include "platform/core/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// One iconv conversion, closed when it goes out of scope.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Converts as much of `in` as iconv takes in one step; returns iconv's result and leaves the
// unconverted rest in (*inp, *left).
size_t Step(iconv_t cd, char** inp, size_t* left, std::string* out) {
  char buffer[1024];
  char* outp = buffer;
  size_t room = sizeof buffer;
  size_t r = iconv(cd, inp, left, &outp, &room);
  int saved = errno;
  out->append(buffer, static_cast<size_t>(outp - buffer));
  errno = saved;
  return r;
}

// Writes out what the converter still holds back and resets it: 1255 and 1258 keep a base
// letter until they know that no combining mark follows.
void Flush(iconv_t cd, std::string* out) {
  char buffer[16];
  char* outp = buffer;
  size_t room = sizeof buffer;
  if (iconv(cd, nullptr, nullptr, &outp, &room) != static_cast<size_t>(-1))
    out->append(buffer, static_cast<size_t>(outp - buffer));
}

// Every code page a machine may have keeps the 128 ASCII characters as they are, so a text of
// them only needs no conversion (the usual file name: no converter opened for it).
bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string IconvName(unsigned codepage) {
  switch (codepage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default:
      if (codepage >= 1250 && codepage <= 1258) return "CP" + std::to_string(codepage);
      return "";
  }
}

std::string AnsiToUtf8(const std::string& text, unsigned codepage) {
  if (IsAscii(text)) return text;
  std::string name = IconvName(codepage);
  std::string out;
  Converter conv("UTF-8", name.empty() ? "CP1252" : name.c_str());
  if (!conv.ok()) {
    // No converter: ASCII passes, everything else is unknown.
    for (unsigned char c : text) out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\xEF\xBF\xBD";
    return out;
  }
  std::string in = text;
  char* inp = in.data();
  size_t left = in.size();
  while (left > 0) {
    size_t r = Step(conv.get(), &inp, &left, &out);
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // An invalid or cut-short sequence: what came before it goes out, the byte becomes U+FFFD
    // and the conversion goes on after it.
    Flush(conv.get(), &out);
    out += "\xEF\xBF\xBD";
    ++inp;
    --left;
  }
  Flush(conv.get(), &out);
  return out;
}

bool Utf8ToAnsi(const std::string& text, unsigned codepage, std::string* out) {
  out->clear();
  std::string name = IconvName(codepage);
  if (name.empty()) return false;
  if (IsAscii(text)) {
    *out = text;
    return true;
  }
  Converter conv(name.c_str(), "UTF-8");
  if (!conv.ok()) return false;
  std::string in = text;
  char* inp = in.data();
  size_t left = in.size();
  while (left > 0) {
    size_t r = Step(conv.get(), &inp, &left, out);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    // iconv counts characters it replaced by approximation as irreversible; refuse those too.
    if (r != static_cast<size_t>(-1) && r > 0) return false;
  }
  // Flush what the converter still holds back.
  char buffer[16];
  char* outp = buffer;
  size_t room = sizeof buffer;
  if (iconv(conv.get(), nullptr, nullptr, &outp, &room) == static_cast<size_t>(-1)) return false;
  out->append(buffer, static_cast<size_t>(outp - buffer));
  return true;
}

bool IsLeadByte(unsigned codepage, unsigned char c) {
  switch (codepage) {
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return false;
  }
}

}  // namespace platform
