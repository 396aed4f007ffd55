// SPDX-License-Identifier: MIT
// wsprintfA: the system's small formatter. It knows %s %c %d %i %u %x %X, each with the l and h
// size prefixes, the flags - 0 and #, a width and a precision, and %%. A conversion it does not
// know is copied as it stands and takes no argument. It writes at most 1024 bytes, the
// terminating NUL included, and returns the number of bytes stored before that NUL.
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "windows.h"

namespace {

constexpr size_t kLimit = 1024;  // bytes the output may take, NUL included

// The output, cut silently at the limit.
class Output {
 public:
  explicit Output(char* buffer) : buffer_(buffer) {}
  void Put(char c) {
    if (length_ < kLimit - 1) buffer_[length_++] = c;
  }
  void Put(const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(text[i]);
  }
  void Pad(char c, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(c);
  }
  int Finish() {
    buffer_[length_] = 0;
    return static_cast<int>(length_);
  }

 private:
  char* buffer_;
  size_t length_ = 0;
};

struct Conversion {
  bool left = false;    // '-'
  bool zero = false;    // '0'
  bool prefix = false;  // '#'
  size_t width = 0;
  long precision = -1;  // -1: none given
};

// Puts `head` (a sign or a 0x prefix), `zeros` zero digits and `body`, padded to the width.
void Emit(Output& out, const Conversion& conv, const char* head, size_t zeros, const char* body, size_t bodyLength) {
  size_t headLength = std::strlen(head);
  size_t total = headLength + zeros + bodyLength;
  size_t pad = conv.width > total ? conv.width - total : 0;
  if (!conv.left && !conv.zero) out.Pad(' ', pad);
  out.Put(head, headLength);
  if (!conv.left && conv.zero) out.Pad('0', pad);
  out.Pad('0', zeros);
  out.Put(body, bodyLength);
  if (conv.left) out.Pad(' ', pad);
}

void EmitNumber(Output& out, Conversion conv, uint32_t magnitude, bool negative, unsigned base, bool upper) {
  char digits[16];
  size_t count = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  while (magnitude != 0) {
    digits[count++] = set[magnitude % base];
    magnitude /= base;
  }
  if (count == 0 && conv.precision != 0) digits[count++] = '0';
  char body[16];
  for (size_t i = 0; i < count; ++i) body[i] = digits[count - 1 - i];
  size_t zeros = conv.precision > 0 && static_cast<size_t>(conv.precision) > count
                     ? static_cast<size_t>(conv.precision) - count
                     : 0;
  const char* head = negative ? "-" : "";
  if (conv.prefix && base == 16 && count > 0 && !(count == 1 && body[0] == '0')) head = upper ? "0X" : "0x";
  if (conv.precision >= 0) conv.zero = false;  // a precision sets the digits; the width pads with blanks
  Emit(out, conv, head, zeros, body, count);
}

}  // namespace

extern "C" int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  if (buffer == nullptr) return 0;
  Output out(buffer);
  if (format == nullptr) return out.Finish();
  va_list args;
  va_start(args, format);
  const char* p = format;
  while (*p != 0) {
    if (*p != '%') {
      out.Put(*p++);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out.Put('%');
      ++p;
      continue;
    }
    Conversion conv;
    for (;; ++p) {
      if (*p == '-') conv.left = true;
      else if (*p == '0') conv.zero = true;
      else if (*p == '#') conv.prefix = true;
      else break;
    }
    if (conv.left) conv.zero = false;
    while (*p >= '0' && *p <= '9') {
      if (conv.width < 100000) conv.width = conv.width * 10 + static_cast<size_t>(*p - '0');
      ++p;
    }
    if (*p == '.') {
      ++p;
      conv.precision = 0;
      while (*p >= '0' && *p <= '9') {
        if (conv.precision < 100000) conv.precision = conv.precision * 10 + (*p - '0');
        ++p;
      }
    }
    bool shortSize = false;
    if (*p == 'l') ++p;
    else if (*p == 'h') {
      shortSize = true;
      ++p;
    }
    switch (*p) {
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        size_t length = std::strlen(text);
        if (conv.precision >= 0 && static_cast<size_t>(conv.precision) < length)
          length = static_cast<size_t>(conv.precision);
        Emit(out, conv, "", 0, text, length);
        break;
      }
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        Emit(out, conv, "", 0, &c, 1);
        break;
      }
      case 'd':
      case 'i': {
        int32_t value = va_arg(args, int32_t);
        if (shortSize) value = static_cast<int16_t>(value);
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        EmitNumber(out, conv, magnitude, value < 0, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint32_t value = va_arg(args, uint32_t);
        if (shortSize) value = static_cast<uint16_t>(value);
        EmitNumber(out, conv, value, false, *p == 'u' ? 10 : 16, *p == 'X');
        break;
      }
      default:
        // Not a conversion this formatter knows: the text from the percent sign on stays as it is.
        out.Put(start, static_cast<size_t>(p - start));
        if (*p == 0) {
          va_end(args);
          return out.Finish();
        }
        out.Put(*p);
        break;
    }
    ++p;
  }
  va_end(args);
  return out.Finish();
}
