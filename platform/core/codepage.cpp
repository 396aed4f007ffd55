// SPDX-License-Identifier: MIT
// Texts between the machine's ANSI code page and UTF-8, through iconv. Windows code pages that
// iconv knows under another name (874, 932, 936, 949, 950) are mapped here once.
#include "platform/core/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// The open iconv descriptors of one thread, one per pair of encodings, kept for the thread's life
// and closed when it ends: opening one loads the conversion's tables each time. A descriptor is
// reset to its initial state before each use, so that what a conversion that stopped halfway left
// behind reaches no other.
class Converters {
 public:
  Converters() = default;
  ~Converters() {
    for (Entry& e : entries_)
      if (e.cd != kNone) iconv_close(e.cd);
  }
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;

  // The descriptor from `from` to `to`, reset; kNone when iconv has no such conversion (which is
  // remembered too, so that it is asked once).
  iconv_t Get(const std::string& to, const std::string& from) {
    for (Entry& e : entries_)
      if (e.to == to && e.from == from) return Reset(e.cd);
    entries_.push_back({to, from, iconv_open(to.c_str(), from.c_str())});
    return Reset(entries_.back().cd);
  }

  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

 private:
  struct Entry {
    std::string to, from;
    iconv_t cd;
  };
  static iconv_t Reset(iconv_t cd) {
    if (cd != kNone) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }
  std::vector<Entry> entries_;  // a few: a machine has one code page, besides UTF-8
};

iconv_t Converter(const std::string& to, const std::string& from) {
  thread_local Converters converters;
  return converters.Get(to, from);
}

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
  iconv_t cd = Converter("UTF-8", name.empty() ? "CP1252" : name);
  if (cd == Converters::kNone) {
    // No converter: ASCII passes, everything else is unknown.
    for (unsigned char c : text) out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\xEF\xBF\xBD";
    return out;
  }
  std::string in = text;
  char* inp = in.data();
  size_t left = in.size();
  while (left > 0) {
    size_t r = Step(cd, &inp, &left, &out);
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // An invalid or cut-short sequence: what came before it goes out, the byte becomes U+FFFD
    // and the conversion goes on after it.
    Flush(cd, &out);
    out += "\xEF\xBF\xBD";
    ++inp;
    --left;
  }
  Flush(cd, &out);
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
  iconv_t cd = Converter(name, "UTF-8");
  if (cd == Converters::kNone) return false;
  std::string in = text;
  char* inp = in.data();
  size_t left = in.size();
  while (left > 0) {
    size_t r = Step(cd, &inp, &left, out);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
    // iconv counts characters it replaced by approximation as irreversible; refuse those too.
    if (r != static_cast<size_t>(-1) && r > 0) return false;
  }
  // Flush what the converter still holds back.
  char buffer[16];
  char* outp = buffer;
  size_t room = sizeof buffer;
  if (iconv(cd, nullptr, nullptr, &outp, &room) == static_cast<size_t>(-1)) return false;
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
