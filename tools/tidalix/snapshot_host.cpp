// SPDX-License-Identifier: MIT
// Snapshots of a machine and their difference (see snapshot.h).
#include "tools/tidalix/snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/advapi32/regtext.h"
#include "platform/core/machine.h"
#include "tools/tidalix/computer.h"

namespace tidalix {
namespace {

// FNV-1a, 64 bits: a digest that tells contents apart, not a secure one.
std::string Digest(int fd) {
  // An empty file leaves the hash at this starting value, so its digest is cbf29ce484222325.
  uint64_t h = 14695981039346656037ull;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    for (ssize_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Walks the host folder `dirFd` (the Windows folder `windows`, ending in "\"), never following
// a link: a link is listed as a file of its own, as the machine treats it.
void Walk(int dirFd, const std::string& windows, unsigned cp, Snapshot* out, int depth) {
  // A drive's root is depth 0, so a folder at depth 65 is still listed by its parent but its
  // contents are not. The limit also bounds the recursion and the descriptors held open, one for
  // each level.
  if (depth > 64) return;
  // fdopendir takes over the descriptor it is given and closedir closes it. The copy keeps `dirFd`
  // open for the fstatat and openat calls below, and for the caller, who closes it.
  int copy = ::dup(dirFd);
  DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (d == nullptr) {
    if (copy >= 0) ::close(copy);
    return;
  }
  // The names are gathered first so that the stream can be closed before the walk goes deeper;
  // otherwise each level would hold a second descriptor.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  for (const std::string& n : names) {
    struct stat st;
    if (::fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::string path = windows + ToUtf8(n, cp);
    if (S_ISDIR(st.st_mode)) {
      // The folder is recorded before it is opened, so one that cannot be opened still appears,
      // without contents. The ending backslash marks the entry as a folder.
      out->files[path + "\\"] = "folder";
      int sub = ::openat(dirFd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        Walk(sub, path + "\\", cp, out, depth + 1);
        ::close(sub);
      }
      continue;
    }
    // Whatever is neither a folder nor a regular file keeps this word, a FIFO or a socket as much
    // as a link, and is not opened.
    std::string digest = "link";
    if (S_ISREG(st.st_mode)) {
      // The name may have changed hands since the fstatat: O_NOFOLLOW refuses a link put there
      // meanwhile, and O_NONBLOCK keeps the open from waiting on a FIFO.
      int fd = ::openat(dirFd, n.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      digest = fd >= 0 ? Digest(fd) : "unreadable";
      if (fd >= 0) ::close(fd);
    }
    // ChangeLine takes this text apart again: the size up to the first space, then "ro=yes", then
    // everything from "fnv" on. A change of form here must be made there too. "ro" looks at the
    // owner's write bit alone.
    out->files[path] =
        "size=" + std::to_string(st.st_size) + " ro=" + ((st.st_mode & S_IWUSR) ? "no" : "yes") + " fnv=" + digest;
  }
}

}  // namespace

// Adds to `out` without clearing it. A key is stored as "[KEY]" with empty data, a value as "[KEY]
// " and its quoted name (or @) with the data as written; `key` carries the last key line over to
// the values after it.
void AddRegistryText(const std::string& text, Snapshot* out) {
  std::istringstream in(text);
  std::string key, line, pending;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A value continued on the next line ends in a backslash outside any quotes.
    if (!pending.empty()) {
      // The indent of a continuation is dropped, so "=hex:01,\" followed by "  02" is read as
      // "=hex:01,02". The joined line may itself end in a backslash and is then held back again.
      size_t start = line.find_first_not_of(' ');
      line = pending + (start == std::string::npos ? "" : line.substr(start));
      pending.clear();
    }
    if (!line.empty() && line.back() == '\\' && line[0] != '[' && line.find("=hex") != std::string::npos) {
      pending = line.substr(0, line.size() - 1);
      continue;
    }
    if (line.empty() || line == "REGEDIT4") continue;
    if (line[0] == '[') {
      key = line;
      out->registry[key] = "";
      continue;
    }
    // "name"=data or @=data: the name ends at the first unescaped quote after the first.
    size_t eq = std::string::npos;
    if (line[0] == '@') {
      eq = 1;
    } else if (line[0] == '"') {
      for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\') {
          // An escaped character is stepped over, so the name in "a\"b"="v" ends at its third
          // quote, not at the escaped one.
          ++i;
        } else if (line[i] == '"') {
          eq = i + 1;
          break;
        }
      }
    }
    // A line with no closed name, or with no "=" right after it, is dropped without an error.
    // ParseSnapshot notices this by counting the entries.
    if (eq == std::string::npos || eq >= line.size() || line[eq] != '=') continue;
    out->registry[key + " " + line.substr(0, eq)] = line.substr(eq + 1);
  }
}

// Needs an open machine. `out` is cleared once one is found, and when the registry cannot be read
// it is left holding the files alone, so use it only after true.
bool TakeSnapshot(Snapshot* out, std::string* error) {
  const platform::MachineConfig* m = platform::CurrentMachine();
  if (m == nullptr) {
    *error = "no machine is open";
    return false;
  }
  *out = Snapshot{};
  int root = ::open(m->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    *error = m->root + ": cannot be read";
    return false;
  }
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string drive = std::string("drive_") + letter;
    int fd = ::openat(root, drive.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A letter without a folder, or whose drive is a link, is left out and is no error.
    if (fd < 0) continue;
    std::string windows = std::string(1, static_cast<char>(letter - 'a' + 'A')) + ":\\";
    out->files[windows] = "folder";
    Walk(fd, windows, m->codepage, out, 0);
    ::close(fd);
  }
  ::close(root);
  std::string regError;
  std::string text = platform::ExportRegText("", &regError);
  // Failure is told by the error text, not by an empty export.
  if (!regError.empty()) {
    *error = "the registry cannot be read: " + regError;
    return false;
  }
  AddRegistryText(ToUtf8(text, m->codepage), out);
  return true;
}

std::string SnapshotText(const Snapshot& s) {
  std::string t = "tidalix snapshot 1\n";
  for (const auto& [path, what] : s.files)
    t += what == "folder" ? "folder " + path + "\n" : "file " + path + " " + what + "\n";
  for (const auto& [entry, data] : s.registry)
    t += entry.find("] ") == std::string::npos && data.empty() ? "key " + entry + "\n"
                                                               : "value " + entry + "=" + data + "\n";
  return t;
}

// `out` is cleared first and filled line by line, so after a refusal it holds the entries read
// before the bad line.
bool ParseSnapshot(const std::string& text, Snapshot* out, std::string* error) {
  *out = Snapshot{};
  std::istringstream in(text);
  std::string line;
  size_t number = 0;
  auto bad = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (number == 1) {
      if (line != "tidalix snapshot 1") return bad("not a tidalix snapshot (it starts with \"tidalix snapshot 1\")");
      continue;
    }
    if (line.empty()) continue;
    if (line.rfind("folder ", 0) == 0) {
      out->files[line.substr(7)] = "folder";
    } else if (line.rfind("file ", 0) == 0) {
      // The last " size=" is the one that parts path from description, so a path that contains "
      // size=" itself stays whole.
      size_t size = line.rfind(" size=");
      if (size == std::string::npos) return bad("a file without its size");
      // In "file size=1" the match is at 4, on the blank of the prefix itself, and at 5 the path
      // would be empty. With "file C:\A size=3" it is at 9, and the path is the 4 characters from
      // 5.
      if (size <= 5) return bad("a file without its path");
      out->files[line.substr(5, size - 5)] = line.substr(size + 1);
    } else if (line.rfind("key [", 0) == 0) {
      // "] " parts a value's key from its name, so a key that holds it could not be told from one.
      if (line.back() != ']' || line.find("] ") != std::string::npos) return bad("a key that is not [KEY]");
      out->registry[line.substr(4)] = "";
    } else if (line.rfind("value [", 0) == 0) {
      // The value is read into a snapshot of its own, so that its entries can be counted before
      // any reaches `out`.
      Snapshot one;
      size_t close = line.find("] ");
      if (close == std::string::npos) return bad("a value without its key");
      std::string value = line.substr(close + 2);
      if (value.empty() || (value[0] != '"' && value[0] != '@')) return bad("a value that is not \"name\"=data");
      // A snapshot's lines end in LF alone; the registry's text would take a CR at the end for its own.
      if (line.back() == '\r') return bad("a value that ends in CR (its data is written in hex)");
      AddRegistryText(line.substr(6, close - 5) + "\n" + value + "\n", &one);
      // One key and one value are expected. A name without its closing quote, or hex data ending
      // in a backslash that waits for a next line, leaves just the key. Only the value is copied:
      // the key itself needs its own "key" line.
      if (one.registry.size() != 2) return bad("a value that is not \"name\"=data");
      for (const auto& [k, v] : one.registry)
        if (k.find("] ") != std::string::npos) out->registry[k] = v;
    } else {
      return bad("unknown entry \"" + line.substr(0, line.find(' ')) + "\" (folder, file, key or value)");
    }
  }
  if (number == 0) return bad("empty");
  return true;
}

std::vector<Change> Diff(const Snapshot& before, const Snapshot& after) {
  std::vector<Change> files, keys;
  for (const auto& [path, what] : before.files) {
    auto it = after.files.find(path);
    if (it == after.files.end()) files.push_back({'-', false, path, what, "", 0});
    else if (it->second != what) files.push_back({'~', false, path, what, it->second, 0});
  }
  for (const auto& [path, what] : after.files)
    if (!before.files.count(path)) files.push_back({'+', false, path, "", what, 0});
  std::sort(files.begin(), files.end(), [](const Change& a, const Change& b) { return a.entry < b.entry; });
  // A value goes with its key when the key itself came or went.
  auto keyOf = [](const std::string& entry) { return entry.substr(0, entry.find("] ") + 1); };
  // Holds positions in `keys`, not pointers, because the vector still grows. The sort must come
  // after all the counting, since it moves the entries these positions name.
  std::map<std::string, size_t> wholeKey;
  for (const auto& [entry, data] : before.registry)
    if (entry.find("] ") == std::string::npos && !after.registry.count(entry)) {
      wholeKey[entry] = keys.size();
      keys.push_back({'-', true, entry, "", "", 0});
    }
  for (const auto& [entry, data] : after.registry)
    if (entry.find("] ") == std::string::npos && !before.registry.count(entry)) {
      wholeKey[entry] = keys.size();
      keys.push_back({'+', true, entry, "", "", 0});
    }
  for (const auto& [entry, data] : before.registry) {
    // A key that is in both snapshots has no data to compare, and one that is not was dealt with
    // above.
    if (entry.find("] ") == std::string::npos) continue;
    auto it = after.registry.find(entry);
    if (it != after.registry.end()) {
      if (it->second != data) keys.push_back({'~', true, entry, data, it->second, 0});
    } else if (auto k = wholeKey.find(keyOf(entry)); k != wholeKey.end()) {
      // A key that went with two values gives one change with `inside` 2, told as "(with 2
      // values)". The match is on the exact key, so a subkey is a change of its own.
      ++keys[k->second].inside;
    } else {
      keys.push_back({'-', true, entry, data, "", 0});
    }
  }
  for (const auto& [entry, data] : after.registry) {
    if (entry.find("] ") == std::string::npos || before.registry.count(entry)) continue;
    if (auto k = wholeKey.find(keyOf(entry)); k != wholeKey.end()) ++keys[k->second].inside;
    else keys.push_back({'+', true, entry, "", data, 0});
  }
  // As reg export sorts, without regard to case; a key before its subkeys and its values, "]"
  // sorting as if it were the lowest character.
  auto sortKey = [](std::string e) {
    for (char& c : e) {
      // In plain byte order "\" comes before "]", which would put [K\S] ahead of its parent [K].
      if (c == ']') c = '\x01';
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return e;
  };
  std::sort(keys.begin(), keys.end(),
            [&](const Change& a, const Change& b) { return sortKey(a.entry) < sortKey(b.entry); });
  files.insert(files.end(), keys.begin(), keys.end());
  return files;
}

std::string ChangeLine(const Change& c) {
  std::string line = std::string("  ") + c.sign + " " + c.entry;
  if (c.registry) {
    if (c.sign == '~') line += "=" + c.before + " -> " + c.after;
    else if (c.entry.find("] ") != std::string::npos) line += "=" + (c.sign == '+' ? c.after : c.before);
    else if (c.inside > 0) line += " (with " + std::to_string(c.inside) + (c.inside == 1 ? " value)" : " values)");
  } else if (c.sign == '~') {
    // True only when the read-only state flipped, in either direction.
    bool ro = c.before.find("ro=yes") != c.after.find("ro=yes");
    std::string sizeBefore = c.before.substr(0, c.before.find(' ')), sizeAfter = c.after.substr(0, c.after.find(' '));
    // A snapshot written by hand may lack the digest: then the content counts as changed.
    size_t digestBefore = c.before.find("fnv"), digestAfter = c.after.find("fnv");
    bool sameContent = digestBefore != std::string::npos && digestAfter != std::string::npos &&
                       c.before.compare(digestBefore, std::string::npos, c.after, digestAfter) == 0;
    // The read-only wording needs equal digests. When content and flag both changed, only the
    // content is told, and the sizes may be equal, as in "size=3 -> size=3".
    line += ro && sameContent ? (c.after.find("ro=yes") != std::string::npos ? " (made read-only)" : " (made writable)")
                              : " (content changed, " + sizeBefore + " -> " + sizeAfter + ")";
  }
  return line;
}

}  // namespace tidalix
