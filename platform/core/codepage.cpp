// SPDX-License-Identifier: MIT
// Texts between the machine's ANSI code page and UTF-8, through iconv. Windows code pages that
// iconv knows under another name (874, 932, 936, 949, 950) are mapped here once.
#include "platform/core/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace platform {
namespace {

// What iconv_open gives for a conversion it does not have.
iconv_t None() { return reinterpret_cast<iconv_t>(-1); }

// The open iconv descriptors of one thread, one per pair of encodings, kept for the thread's life:
// opening one loads the conversion's tables each time. The table holds nothing that needs
// destroying, so that it stays usable to the very end of the thread; the descriptors are closed
// by Closer when the thread ends, and a conversion after that (a static object's destructor at
// exit) opens a descriptor of its own again and closes it after use.
struct Converters {
  struct Entry {
    char to[8], from[8];  // "UTF-8", "CP1252": the longest name is six characters
    iconv_t cd;
  };
  Entry entries[16];  // a machine has one code page, besides UTF-8; a fuzz target a few
  size_t count;
  bool closed;  // the thread is ending
};
thread_local Converters t_converters;

struct Closer {
  ~Closer() {
    for (size_t i = 0; i < t_converters.count; ++i)
      if (t_converters.entries[i].cd != None()) iconv_close(t_converters.entries[i].cd);
    t_converters.count = 0;
    t_converters.closed = true;
  }
};

// A descriptor from `from` to `to` in its initial state (None() when iconv has no such
// conversion), closed with the object when it is not one the thread keeps.
class Converter {
 public:
  Converter(const char* to, const char* from) {
    thread_local Closer closer;  // made with the thread's first conversion, destroyed when it ends
    (void)closer;
    Converters& t = t_converters;
    const bool keep = !t.closed && std::strlen(to) < 8 && std::strlen(from) < 8;
    if (keep) {
      for (size_t i = 0; i < t.count; ++i) {
        Converters::Entry& e = t.entries[i];
        if (std::strcmp(e.to, to) == 0 && std::strcmp(e.from, from) == 0) {
          cd_ = e.cd;
          // What a conversion that stopped halfway left behind reaches no other.
          if (cd_ != None()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
          return;
        }
      }
    }
    cd_ = iconv_open(to, from);
    if (!keep) {
      owned_ = true;
      return;
    }
    // A full table gives up its last entry to the new one (the conversions of one machine never
    // fill it).
    if (t.count == std::size(t.entries)) {
      --t.count;
      if (t.entries[t.count].cd != None()) iconv_close(t.entries[t.count].cd);
    }
    Converters::Entry& e = t.entries[t.count++];
    std::strcpy(e.to, to);
    std::strcpy(e.from, from);
    e.cd = cd_;
  }
  ~Converter() {
    if (owned_ && cd_ != None()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != None(); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_ = None();
  bool owned_ = false;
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
