// SPDX-License-Identifier: MIT
// Path texts: the absolute normalized form of a Windows path from its text alone (drive,
// current directory, "." and "..", separators, trailing dots and blanks), the separators of a
// text in the machine's code page, and names compared without regard to the case of A-Z.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/path_internal.h"
#include "platform/core/process.h"

namespace platform {
namespace pathdetail {

// The code page the machine's names are written in (1252 without a machine).
unsigned NameCodepage() {
  const MachineConfig* m = CurrentMachine();
  return m != nullptr ? m->codepage : 1252;
}

// Whether two names are the same without regard to the case of A-Z. The second byte of a
// double-byte character is compared as it stands: it is part of that character, not a letter.
bool SameName(const std::string& a, const std::string& b, unsigned codepage) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (IsLeadByte(codepage, static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

namespace {

// Splits a path text at its separators; the second byte of a double-byte character is never
// one. Returns whether the text ends with a separator.
bool Split(std::string_view s, std::vector<std::string>* parts, unsigned codepage) {
  size_t start = 0;
  bool endsWithSeparator = false;
  // No byte below 0x80 leads a double-byte character in any code page.
  const bool doubleByte = IsLeadByte(codepage, 0x81) || IsLeadByte(codepage, 0xA1);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    endsWithSeparator = false;
    if (doubleByte && IsLeadByte(codepage, static_cast<unsigned char>(c)) && i + 1 < s.size()) {
      ++i;
    } else if (IsSeparator(c)) {
      if (i > start) parts->emplace_back(s.data() + start, i - start);
      start = i + 1;
      endsWithSeparator = true;
    }
  }
  if (s.size() > start) parts->emplace_back(s.data() + start, s.size() - start);
  return endsWithSeparator;
}

}  // namespace

DWORD Normalize(const char* path, Normal* out, bool checkNames) {
  if (path == nullptr || *path == 0) return ERROR_PATH_NOT_FOUND;
  if (AlreadyNormal(path, checkNames)) {
    // Its components as they stand, split at its backslashes.
    out->drive = path[0];
    out->trailingSeparator = false;
    out->parts.clear();
    out->parts.reserve(8);
    const char* start = path + 3;
    for (const char* c = start;; ++c) {
      if (*c == '\\' || *c == 0) {
        out->parts.emplace_back(start, static_cast<size_t>(c - start));
        if (*c == 0) break;
        start = c + 1;
      }
    }
    return 0;
  }
  const std::string_view p(path, std::strlen(path));
  if (p.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  if (IsSeparator(p[0]) && p.size() > 1 && IsSeparator(p[1])) return ERROR_BAD_NETPATH;

  const std::string& cwd = CurrentDirectory();
  char cwdDrive = Upper(cwd.empty() ? 'C' : cwd[0]);
  out->drive = cwdDrive;
  std::vector<std::string> parts;
  std::string_view rest;
  const unsigned codepage = NameCodepage();
  auto cwdParts = [&]() {
    if (cwd.size() > 2) Split(std::string_view(cwd).substr(2), &parts, codepage);
  };
  if (p.size() >= 2 && p[1] == ':' && IsLetter(p[0])) {
    out->drive = Upper(p[0]);
    rest = p.substr(2);
    if ((rest.empty() || !IsSeparator(rest[0])) && cwdDrive == out->drive) cwdParts();
  } else if (IsSeparator(p[0])) {
    rest = p;
  } else {
    cwdParts();
    rest = p;
  }
  std::vector<std::string> given;
  bool endsWithSeparator = Split(rest, &given, codepage);
  // As Windows normalizes: a component that ends in a single dot loses it, and the last one,
  // when no separator follows it, loses all its trailing dots and blanks ("b.txt. ." is b.txt).
  for (size_t n = 0; n < given.size(); ++n) {
    std::string& c = given[n];
    if (c == "." || c == "..") continue;
    if (n + 1 == given.size() && !endsWithSeparator) {
      while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
    } else if (c.size() >= 2 && c.back() == '.' && c[c.size() - 2] != '.') {
      c.pop_back();
    }
  }
  if (!given.empty() && given.back().empty()) given.pop_back();
  const bool doubleByte = IsLeadByte(codepage, 0x81) || IsLeadByte(codepage, 0xA1);
  for (std::string& c : given) {
    for (size_t i = 0; checkNames && i < c.size(); ++i) {
      if (doubleByte && IsLeadByte(codepage, static_cast<unsigned char>(c[i])) && i + 1 < c.size()) ++i;
      else if (ForbiddenInName(static_cast<unsigned char>(c[i]))) return ERROR_INVALID_NAME;
    }
    if (c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(c));
  }
  out->trailingSeparator = !parts.empty() && endsWithSeparator;
  out->parts = std::move(parts);
  return 0;
}

std::string JoinWindows(char drive, const std::vector<std::string>& parts, size_t count) {
  std::string w = std::string(1, drive) + ":";
  if (count == 0) return w + "\\";
  for (size_t i = 0; i < count; ++i) w += "\\" + parts[i];
  return w;
}

}  // namespace pathdetail

using namespace pathdetail;

size_t NextSeparator(const std::string& path, size_t from) {
  const unsigned codepage = NameCodepage();
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsLeadByte(codepage, static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (i >= from && IsSeparator(path[i])) return i;
  }
  return std::string::npos;
}

size_t LastSeparator(const std::string& path) {
  const unsigned codepage = NameCodepage();
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsLeadByte(codepage, static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ++i;
    else if (IsSeparator(path[i])) last = i;
  }
  return last;
}

bool EndsWithSeparator(const std::string& path) { return !path.empty() && LastSeparator(path) == path.size() - 1; }

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsNormalPath(const char* path, bool checkNames) { return path != nullptr && AlreadyNormal(path, checkNames); }

DWORD NormalizePath(const char* path, std::string* windows, bool checkNames) {
  if (path != nullptr && AlreadyNormal(path, checkNames)) {
    *windows = path;
    return 0;
  }
  Normal n;
  if (DWORD e = Normalize(path, &n, checkNames)) return e;
  *windows = JoinWindows(n.drive, n.parts, n.parts.size());
  if (n.trailingSeparator) *windows += "\\";
  if (windows->size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  return 0;
}

}  // namespace platform
