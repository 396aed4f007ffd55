// SPDX-License-Identifier: MIT
// The forms of a path: GetShortPathNameA, GetLongPathNameA, GetFullPathNameA.
#include <cstring>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/kernel32/buffer_out.h"
#include "platform/kernel32/errno_map.h"
#include "windows.h"

using platform::Fail;

namespace {

bool EndsWithSeparator(const char* p) { return platform::EndsWithSeparator(p); }

// Resolves an existing path; 0 and the last error set when it does not exist.
bool ResolveExisting(LPCSTR path, platform::ResolvedPath* r) {
  if (path == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (DWORD e = platform::ResolvePath(path, r)) return Fail(e);
  if (!r->exists) return Fail(ERROR_FILE_NOT_FOUND);
  return true;
}

// The Windows path of `r` with each component replaced by its 8.3 alias where it has one.
std::string ShortForm(const platform::ResolvedPath& r) {
  std::string out = r.windows.substr(0, 2);
  std::string host = platform::CurrentMachine()->root + "/drive_" + static_cast<char>(r.drive | 0x20);
  size_t i = 3;
  if (r.isRoot) return out + "\\";
  while (i <= r.windows.size()) {
    size_t end = platform::NextSeparator(r.windows, i);
    if (end == std::string::npos) end = r.windows.size();
    std::string name = r.windows.substr(i, end - i);
    std::string alias = platform::ShortNameOf(host, name);
    out += "\\" + (alias.empty() ? name : alias);
    host += "/" + name;
    i = end + 1;
  }
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A relative path keeps its form: each of its components is replaced by its alias, "." and ".."
// stay as they are. `path` is known to resolve to an existing entry.
std::string ShortFormRelative(const std::string& path) {
  std::string prefix, rest = path;
  if (path.size() >= 2 && path[1] == ':') {  // "X:name", relative to that drive's directory
    prefix = path.substr(0, 2);
    rest = path.substr(2);
  }
  std::string out = prefix, walked = prefix, name;
  auto flush = [&]() {
    if (name.empty()) return;
    walked += name;
    std::string part = name;
    platform::ResolvedPath r;
    if (name != "." && name != ".." && platform::ResolvePath(walked.c_str(), &r) == 0 && r.exists) {
      std::string alias = platform::ShortNameOf(r.hostParent, r.leaf);
      part = alias.empty() ? r.leaf : alias;
    }
    out += part;
    name.clear();
  };
  for (size_t i = 0; i < rest.size(); ++i) {
    size_t at = platform::NextSeparator(rest, i);
    if (at == i) {
      flush();
      out += '\\';
      walked += '\\';
    } else {
      size_t end = at == std::string::npos ? rest.size() : at;
      name += rest.substr(i, end - i);
      i = end - 1;
    }
  }
  flush();
  return out;
}

bool IsRelative(const char* p) {
  if (IsSeparator(p[0])) return false;
  return !(p[0] != 0 && p[1] == ':' && IsSeparator(p[2]));
}

}  // namespace

extern "C" DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  platform::ResolvedPath r;
  if (!ResolveExisting(longPath, &r)) return 0;
  std::string result;
  if (!platform::CurrentMachine()->shortNames) {
    result = longPath;  // a volume without short names gives the path back as it came
  } else if (IsRelative(longPath)) {
    result = ShortFormRelative(longPath);
  } else {
    result = ShortForm(r);
    if (EndsWithSeparator(longPath) && !platform::EndsWithSeparator(result)) result += "\\";
  }
  return platform::CopyOut(result, shortPath, size);
}

extern "C" DWORD WINAPI GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size) {
  platform::ResolvedPath r;
  if (!ResolveExisting(shortPath, &r)) return 0;
  std::string result = r.windows;
  if (EndsWithSeparator(shortPath) && !platform::EndsWithSeparator(result)) result += "\\";
  return platform::CopyOut(result, longPath, size);
}

extern "C" DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (name == nullptr) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string full;
  // Only the text is worked on: no file need exist, and wildcards pass through.
  if (DWORD e = platform::NormalizePath(name, &full, /*checkNames=*/false)) {
    Fail(e);
    return 0;
  }
  DWORD n = platform::CopyOut(full, buffer, size);
  if (filePart && n == full.size()) {
    size_t slash = platform::LastSeparator(full);
    *filePart = (slash == std::string::npos || slash + 1 == full.size()) ? nullptr : buffer + slash + 1;
  }
  return n;
}
