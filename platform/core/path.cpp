// The path resolver: Windows paths of the running process onto host paths inside the machine.
#include "platform/core/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/process.h"

namespace platform {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool ForbiddenInName(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*' || c == ':';
}

std::vector<std::string> ListFolder(const std::string& hostDir) {
  std::vector<std::string> names;
  DIR* d = opendir(hostDir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
      continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsValidShortName(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : name) {
    if (c == '.') continue;
    if (c == ' ' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']') return false;
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The basis of an alias: the cleaned base name and extension, upper case.
void AliasBasis(const std::string& name, std::string* base, std::string* ext) {
  size_t dot = name.find_last_of('.');
  if (dot == 0) dot = std::string::npos;
  std::string b = name.substr(0, dot);
  std::string e = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto clean = [](const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == ' ' || c == '.') continue;
      if (c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']') c = '_';
      out += Upper(c);
    }
    return out;
  };
  *base = clean(b);
  *ext = clean(e).substr(0, 3);
  if (base->empty()) *base = "_";
}

std::string MakeAlias(const std::string& base, const std::string& ext, size_t number) {
  std::string digits = std::to_string(number);
  size_t keep = std::min<size_t>(base.size(), std::min<size_t>(6, 7 - digits.size()));
  std::string alias = base.substr(0, keep) + "~" + digits;
  if (!ext.empty()) alias += "." + ext;
  return alias;
}

// The alias of each entry of the folder that needs one, in the same order as `names`.
std::string AliasAmong(const std::vector<std::string>& names, const std::string& name) {
  if (IsValidShortName(name)) return "";
  std::string base, ext;
  AliasBasis(name, &base, &ext);
  std::string prefix = base.substr(0, 6);
  size_t number = 0;
  for (const std::string& other : names) {  // `names` is in byte order
    if (IsValidShortName(other)) continue;
    std::string ob, oe;
    AliasBasis(other, &ob, &oe);
    if (ob.substr(0, 6) != prefix || oe != ext) continue;
    ++number;
    if (other == name) return MakeAlias(base, ext, number);
  }
  return MakeAlias(base, ext, number + 1);
}

struct Found {
  std::string name;
  bool exists = false;
  bool isDir = false;
  bool isLink = false;
};

Found FindEntry(const std::string& hostDir, const std::string& wanted, bool shortNames) {
  Found f;
  struct stat st;
  auto take = [&](const std::string& n) {
    std::string full = hostDir + "/" + n;
    if (lstat(full.c_str(), &st) != 0) return false;
    f.name = n;
    f.exists = true;
    f.isLink = S_ISLNK(st.st_mode);
    f.isDir = S_ISDIR(st.st_mode);
    return true;
  };
  if (take(wanted)) return f;
  std::vector<std::string> names = ListFolder(hostDir);
  for (const std::string& n : names)
    if (EqualNoCase(n, wanted) && take(n)) return f;
  if (shortNames && wanted.find('~') != std::string::npos) {
    for (const std::string& n : names)
      if (EqualNoCase(AliasAmong(names, n), wanted) && take(n)) return f;
  }
  f.name = wanted;
  return f;
}

}  // namespace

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

std::string ShortNameOf(const std::string& hostDir, const std::string& name) {
  const MachineConfig* m = CurrentMachine();
  if (!m || !m->shortNames) return "";
  if (IsValidShortName(name)) return "";
  return AliasAmong(ListFolder(hostDir), name);
}

DWORD ResolvePath(const char* path, ResolvedPath* out) {
  *out = ResolvedPath{};
  const MachineConfig* m = CurrentMachine();
  if (!m) return ERROR_PATH_NOT_FOUND;
  if (path == nullptr || *path == 0) return ERROR_PATH_NOT_FOUND;
  std::string p = path;
  if (p.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  if (IsSeparator(p[0]) && p.size() > 1 && IsSeparator(p[1])) return ERROR_BAD_NETPATH;

  const std::string& cwd = CurrentDirectory();
  char drive = Upper(cwd.empty() ? 'C' : cwd[0]);
  std::string rest;
  std::vector<std::string> parts;
  auto split = [&parts](const std::string& s) {
    std::string cur;
    for (char c : s) {
      if (IsSeparator(c)) {
        if (!cur.empty()) parts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) parts.push_back(cur);
  };
  auto cwdParts = [&]() { if (cwd.size() > 2) split(cwd.substr(2)); };
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    drive = Upper(p[0]);
    rest = p.substr(2);
    if (rest.empty() || !IsSeparator(rest[0])) {
      if (Upper(cwd[0]) == drive) cwdParts();
    }
  } else if (IsSeparator(p[0])) {
    rest = p;
  } else {
    cwdParts();
    rest = p;
  }
  std::vector<std::string> given;
  {
    std::vector<std::string> saved;
    saved.swap(parts);
    split(rest);
    given.swap(parts);
    parts.swap(saved);
  }
  for (const std::string& c : given) {
    for (unsigned char ch : c)
      if (ForbiddenInName(ch)) return ERROR_INVALID_NAME;
    if (c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(c);
  }

  out->drive = drive;
  std::string host = m->root + "/drive_" + Fold(drive);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  std::string windows = std::string(1, drive) + ":";
  out->hostParent = host;
  if (parts.empty()) {
    out->windows = windows + "\\";
    out->host = host;
    out->isRoot = true;
    out->exists = true;
    out->isDirectory = true;
    return 0;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    Found f = FindEntry(host, parts[i], m->shortNames);
    if (!last) {
      if (!f.exists || f.isLink || !f.isDir) return ERROR_PATH_NOT_FOUND;
    }
    out->hostParent = host;
    host += "/" + f.name;
    windows += "\\" + f.name;
    if (last) {
      out->leaf = f.name;
      out->exists = f.exists;
      out->isDirectory = f.isDir && !f.isLink;
      out->isLink = f.isLink;
    }
  }
  if (windows.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  out->windows = windows;
  out->host = host;
  return 0;
}

std::string HostToWindows(const std::string& hostPath) {
  const MachineConfig* m = CurrentMachine();
  if (!m) return "";
  std::string prefix = m->root + "/drive_";
  if (hostPath.compare(0, prefix.size(), prefix) != 0 || hostPath.size() <= prefix.size()) return "";
  char letter = hostPath[prefix.size()];
  if (letter < 'a' || letter > 'z') return "";
  std::string rest = hostPath.substr(prefix.size() + 1);
  if (!rest.empty() && rest[0] != '/') return "";
  std::string w = std::string(1, Upper(letter)) + ":";
  if (rest.empty() || rest == "/") return w + "\\";
  for (char c : rest) w += c == '/' ? '\\' : c;
  if (w.size() > 3 && w.back() == '\\') w.pop_back();
  return w;
}

std::string WindowsToHost(const std::string& windowsPath) {
  ResolvedPath r;
  if (ResolvePath(windowsPath.c_str(), &r) != 0) return "";
  return r.host;
}

}  // namespace platform
