// SPDX-License-Identifier: MIT
// REGEDIT4 text in and out of the current machine's registry, and protected keys.
#include "platform/advapi32/regtext.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/advapi32/regstore.h"
#include "platform/core/machine.h"

namespace platform {
namespace {

using namespace regstore;

constexpr const char* kHeader = "REGEDIT4";
constexpr size_t kWrapColumn = 76;

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 1 to `max` hex digits from the front of `s` into *value.
bool TakeHex(std::string_view* s, size_t max, uint64_t* value) {
  size_t n = 0;
  uint64_t v = 0;
  while (n < s->size() && HexDigit((*s)[n]) >= 0) {
    if (n == max) return false;
    v = v * 16 + static_cast<uint64_t>(HexDigit((*s)[n]));
    ++n;
  }
  if (n == 0) return false;
  s->remove_prefix(n);
  *value = v;
  return true;
}

// The lines of a text, without their line ends.
std::vector<std::string_view> Lines(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

// An import in progress: the parser over the lines and the transaction it writes in.
class Importer {
 public:
  Importer(sqlite3* db, const std::string& text, bool intoProtected)
      : db_(db), lines_(Lines(text)), intoProtected_(intoProtected) {
    const MachineConfig* m = CurrentMachine();
    keySecurity_ = m == nullptr || m->nt;  // a 95 machine protects nothing
  }

  // The protected key a refused line would have written into.
  const std::string& protectedKey() const { return protectedKey_; }

  // False with the message ("line N: ...") of the first malformed line or failed write.
  bool Run(std::string* message) {
    if (lines_.empty() || Trim(lines_[0]) != kHeader) return Fail(1, "the text does not begin with REGEDIT4", message);
    for (next_ = 1; next_ < lines_.size();) {
      size_t number = next_ + 1;
      std::string_view line = Trim(lines_[next_++]);
      std::string why;
      bool ok;
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') ok = KeyLine(line, &why);
      else if (line.front() == '"' || line.front() == '@') ok = ValueLine(line, &why);
      else ok = (why = "not a key, a value or a comment", false);
      if (!ok) return Fail(number, why, message);
    }
    return true;
  }

 private:
  static bool Fail(size_t number, const std::string& why, std::string* message) {
    *message = "line " + std::to_string(number) + ": " + why;
    return false;
  }

  bool Write(LONG rc, std::string* why) {
    if (rc == ERROR_SUCCESS) return true;
    *why = rc == ERROR_INVALID_PARAMETER ? "a key name is longer than 255 characters"
                                         : "the registry cannot be written: " + Words(rc);
    return false;
  }

  static bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

  // True when key `id` (called `name`) may be written into; else the refusal.
  bool MayWrite(int64_t id, const std::string& name, std::string* why) {
    bool isProtected = false;
    if (!keySecurity_) return true;
    if (!Write(IsProtected(db_, id, &isProtected), why)) return false;
    if (!isProtected || intoProtected_) return true;
    protectedKey_ = name;
    *why = name + " is a protected key, which grants only reading";
    return false;
  }

  // True when no key of the tree at `id` (called `name`) is protected.
  bool MayDeleteTree(int64_t id, const std::string& name, std::string* why) {
    if (!MayWrite(id, name, why)) return false;
    std::vector<Child> children;
    if (!Write(Children(db_, id, &children), why)) return false;
    for (const Child& c : children)
      if (!MayDeleteTree(c.id, name + "\\" + c.name, why)) return false;
    return true;
  }

  // The keys of `rest` below `base` (called `name`) that are missing, made only where their
  // parent may be written into; the last one's id in *id. The keys the previous key line led
  // through are known: only the components past what the two lines share are looked up.
  bool MakeKeys(int64_t base, std::string name, std::string_view rest, int64_t* id, std::string* why) {
    std::vector<std::string> parts = SplitPath(rest);
    size_t shared = 0;
    if (trail_.base != base) trail_ = {base, {}, {}};
    while (shared < parts.size() && shared < trail_.folded.size() && Fold(parts[shared]) == trail_.folded[shared])
      ++shared;
    trail_.folded.resize(shared);
    trail_.ids.resize(shared);
    int64_t at = shared > 0 ? trail_.ids[shared - 1] : base;
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string& part = parts[i];
      if (i >= shared) {
        int64_t child = 0;
        if (!Write(FindChild(db_, at, part, &child), why)) return false;
        if (child == 0) {
          if (!MayWrite(at, name, why)) return false;
          if (!Write(AddChild(db_, at, part, &child), why)) return false;
        }
        at = child;
        trail_.folded.push_back(Fold(part));
        trail_.ids.push_back(at);
      }
      name += "\\" + part;
    }
    *id = at;
    return true;
  }

  // The hive's row or, for HKEY_CLASSES_ROOT, the key below it that stands for it (made when
  // missing, as before any key line).
  LONG HiveBase(const HivePath& hive, int64_t* base) {
    if (hive.prefix.empty()) {
      *base = hive.root;
      return ERROR_SUCCESS;
    }
    if (classes_ != 0) {
      *base = classes_;
      return ERROR_SUCCESS;
    }
    bool created = false;
    LONG rc = CreatePath(db_, hive.root, hive.prefix, base, &created);
    if (rc == ERROR_SUCCESS) classes_ = *base;
    return rc;
  }

  bool KeyLine(std::string_view line, std::string* why) {
    if (line.back() != ']') return (*why = "a key line must end with ]", false);
    std::string_view path = line.substr(1, line.size() - 2);
    if (HasNul(path)) return (*why = "a key name holds a NUL byte", false);
    bool remove = !path.empty() && path.front() == '-';
    if (remove) path.remove_prefix(1);
    HivePath hive;
    if (!ParseHivePath(path, &hive)) return (*why = "unknown hive in [" + std::string(path) + "]", false);
    int64_t base = 0;
    if (!Write(HiveBase(hive, &base), why)) return false;
    if (remove) {
      key_.reset();
      // What is deleted may be a key the known ones lead through.
      trail_ = {};
      classes_ = 0;
      if (SplitPath(hive.rest).empty()) return (*why = "a hive cannot be deleted", false);
      int64_t id = 0;
      LONG rc = Walk(db_, base, hive.rest, &id);
      if (rc == ERROR_FILE_NOT_FOUND) return true;  // already gone
      return Write(rc, why) && MayDeleteTree(id, std::string(path), why) && Write(DeleteTree(db_, id), why);
    }
    int64_t id = 0;
    size_t cut = path.find('\\');
    if (!MakeKeys(base, std::string(path.substr(0, cut)), hive.rest, &id, why)) return false;
    key_ = id;
    keyName_ = path;
    return true;
  }

  // A quoted text with the escapes \\ and \"; `s` is left after the closing quote.
  static bool Quoted(std::string_view* s, std::string* out, std::string* why) {
    s->remove_prefix(1);
    out->clear();
    while (!s->empty()) {
      char c = s->front();
      s->remove_prefix(1);
      if (c == '"') return true;
      if (c == '\\') {
        if (s->empty() || (s->front() != '\\' && s->front() != '"'))
          return (*why = "unknown escape (only \\\\ and \\\" are known)", false);
        c = s->front();
        s->remove_prefix(1);
      }
      out->push_back(c);
    }
    *why = "missing closing quote";
    return false;
  }

  // A hex byte list, following continuation lines that end in a backslash.
  bool HexList(std::string_view s, std::string* out, std::string* why) {
    out->clear();
    s = Trim(s);
    if (s.empty()) return true;
    while (true) {
      s = TrimLeft(s);
      uint64_t byte = 0;
      if (!TakeHex(&s, 2, &byte)) return (*why = "bad byte in hex list", false);
      out->push_back(static_cast<char>(byte));
      s = TrimLeft(s);
      if (s.empty()) return true;
      if (s.front() != ',') return (*why = "bytes of a hex list are separated by commas", false);
      s.remove_prefix(1);
      s = Trim(s);
      if (s == "\\") {
        if (next_ >= lines_.size()) return (*why = "the hex list continues past the end of the text", false);
        s = Trim(lines_[next_++]);
      }
      if (s.empty()) return (*why = "the hex list ends with a comma", false);
    }
  }

  bool ValueLine(std::string_view line, std::string* why) {
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else if (!Quoted(&line, &name, why)) {
      return false;
    }
    if (HasNul(name)) return (*why = "a value name holds a NUL byte", false);
    line = TrimLeft(line);
    if (line.empty() || line.front() != '=') return (*why = "missing = after the value name", false);
    line = Trim(line.substr(1));
    if (!key_) return (*why = "a value outside any key", false);
    if (line == "-") {
      bool found = false;
      return MayWrite(*key_, keyName_, why) && Write(DeleteValue(db_, *key_, name, &found), why);
    }
    DWORD type = REG_SZ;
    std::string data;
    if (!line.empty() && line.front() == '"') {
      if (!Quoted(&line, &data, why)) return false;
      if (!Trim(line).empty()) return (*why = "text after the closing quote", false);
      data.push_back('\0');
    } else if (line.substr(0, 6) == "dword:") {
      line.remove_prefix(6);
      uint64_t v = 0;
      if (!TakeHex(&line, 8, &v) || !line.empty()) return (*why = "dword: takes up to 8 hex digits", false);
      type = REG_DWORD;
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    } else if (line.substr(0, 4) == "hex:") {
      type = REG_BINARY;
      if (!HexList(line.substr(4), &data, why)) return false;
    } else if (line.substr(0, 4) == "hex(") {
      line.remove_prefix(4);
      uint64_t t = 0;
      if (!TakeHex(&line, 8, &t) || line.substr(0, 2) != "):") return (*why = "hex(N): needs a hex type number", false);
      type = static_cast<DWORD>(t);
      if (!HexList(line.substr(2), &data, why)) return false;
    } else {
      return (*why = "unknown value form (expected \"...\", dword:, hex: or hex(N):)", false);
    }
    return MayWrite(*key_, keyName_, why) && Write(SetValue(db_, *key_, name, type, data), why);
  }

  sqlite3* db_;
  std::vector<std::string_view> lines_;
  size_t next_ = 0;
  std::optional<int64_t> key_;
  // The keys the last key line led through from `base`: their folded names and ids, in order.
  struct Trail {
    int64_t base = 0;
    std::vector<std::string> folded;
    std::vector<int64_t> ids;
  } trail_;
  int64_t classes_ = 0;  // HKEY_CLASSES_ROOT's key once found or made; 0 before
  std::string keyName_;  // as the key line wrote it
  bool intoProtected_ = false;
  bool keySecurity_ = true;
  std::string protectedKey_;
};

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A string prints as "..." when it holds one terminating NUL and no other control byte.
bool Printable(const std::string& data) {
  if (data.empty() || data.back() != '\0') return false;
  for (size_t i = 0; i + 1 < data.size(); ++i)
    if (static_cast<unsigned char>(data[i]) < 0x20) return false;
  return true;
}

std::string ValueLineOf(const Value& v) {
  std::string line = v.name.empty() ? "@=" : QuotedRegText(v.name) + "=";
  if (v.type == REG_SZ && Printable(v.data)) return line + QuotedRegText(v.data.substr(0, v.data.size() - 1)) + "\n";
  char buf[32];
  if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t d = 0;
    for (int i = 3; i >= 0; --i) d = (d << 8) | static_cast<unsigned char>(v.data[static_cast<size_t>(i)]);
    std::snprintf(buf, sizeof buf, "dword:%08x\n", d);
    return line + buf;
  }
  if (v.type == REG_BINARY) {
    line += "hex:";
  } else {
    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
    line += buf;
  }
  std::string out;
  for (size_t i = 0; i < v.data.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(v.data[i]));
    line += buf;
    if (i + 1 < v.data.size()) {
      line += ",";
      if (line.size() >= kWrapColumn) {
        out += line + "\\\n";
        line = "  ";
      }
    }
  }
  return out + line + "\n";
}

// Writes a key and everything below it, keys in pre-order and siblings sorted; iterative, so
// a deep tree cannot exhaust the stack.
LONG ExportKey(sqlite3* db, int64_t id, const std::string& path, std::string* out, std::string* error) {
  // Each key with where its own name starts in its path: the path before it was checked for
  // line breaks with its parent.
  std::vector<std::pair<Child, size_t>> pending = {{{id, path}, 0}};
  while (!pending.empty()) {
    auto [key, own] = std::move(pending.back());
    pending.pop_back();
    if (std::string_view(key.name).substr(own).find_first_of("\r\n") != std::string_view::npos) {
      *error = "a key name holds a line break and cannot be written as text";
      return ERROR_INVALID_DATA;
    }
    *out += "[" + key.name + "]\n";
    std::vector<Value> values;
    if (LONG rc = Values(db, key.id, &values)) return rc;
    for (const Value& v : values) {
      if (HasLineBreak(v.name)) {
        *error = "a value name below " + key.name + " holds a line break and cannot be written as text";
        return ERROR_INVALID_DATA;
      }
      *out += ValueLineOf(v);
    }
    *out += "\n";
    std::vector<Child> children;
    if (LONG rc = Children(db, key.id, &children)) return rc;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.push_back({{it->id, key.name + "\\" + it->name}, key.name.size() + 1});
  }
  return ERROR_SUCCESS;
}

// The registry of this process's machine, locked for one text operation.
class TextCall {
 public:
  TextCall() : lock_(RegistryLock()) {}
  sqlite3* Open(std::string* error) {
    LONG code = ERROR_SUCCESS;
    uint64_t generation = 0;
    sqlite3* db = Current(&code, &generation);
    if (db == nullptr && error) *error = "the machine's registry cannot be opened: " + OpenProblem();
    return db;
  }

 private:
  std::lock_guard<std::mutex> lock_;
};

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

std::string QuotedRegText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}


std::string RegistryProblem() {
  TextCall call;
  std::string error;
  return call.Open(&error) ? std::string() : error;
}

bool ImportRegText(const std::string& text, std::string* error, bool intoProtected, std::string* protectedKey) {
  TextCall call;
  sqlite3* db = call.Open(error);
  if (db == nullptr) return false;
  Transaction tx(db);
  if (LONG rc = tx.Begin(true)) {
    SetError(error, "the registry cannot be written: " + Words(rc));
    return false;
  }
  Importer importer(db, text, intoProtected);
  std::string message;
  if (!importer.Run(&message)) {
    SetError(error, message);
    if (protectedKey) *protectedKey = importer.protectedKey();
    return false;
  }
  if (LONG rc = tx.Commit()) {
    SetError(error, "the registry cannot be written: " + Words(rc));
    return false;
  }
  return true;
}

std::string ExportRegText(const std::string& keyPath, std::string* error) {
  TextCall call;
  std::string ignored;
  std::string* why = error ? error : &ignored;
  sqlite3* db = call.Open(why);
  if (db == nullptr) return "";
  Transaction tx(db);
  std::string out = std::string(kHeader) + "\n\n";
  LONG rc = tx.Begin(false);
  if (rc == ERROR_SUCCESS && keyPath.empty()) {
    // Every hive but HKEY_CLASSES_ROOT, which is a view of part of HKEY_LOCAL_MACHINE.
    std::vector<Child> hives;
    rc = Children(db, 0, &hives);
    for (size_t i = 0; rc == ERROR_SUCCESS && i < hives.size(); ++i)
      rc = ExportKey(db, hives[i].id, hives[i].name, &out, why);
  } else if (rc == ERROR_SUCCESS) {
    HivePath hive;
    std::string p = keyPath;
    while (!p.empty() && p.back() == '\\') p.pop_back();
    if (!ParseHivePath(p, &hive)) {
      *why = "unknown hive in " + keyPath;
      return "";
    }
    int64_t base = 0, id = 0;
    std::string names = hive.hiveName;
    rc = Walk(db, hive.root, hive.prefix, &base);
    if (rc == ERROR_SUCCESS) rc = WalkNames(db, base, hive.rest, &id, &names);
    if (rc == ERROR_FILE_NOT_FOUND) {
      *why = keyPath + ": no such key";
      return "";
    }
    if (rc == ERROR_SUCCESS) rc = ExportKey(db, id, names, &out, why);
  }
  if (rc == ERROR_INVALID_DATA) return "";
  if (rc != ERROR_SUCCESS) {
    *why = "the registry cannot be read: " + Words(rc);
    return "";
  }
  return out;
}

bool ProtectKey(const std::string& keyPath, std::string* error) {
  HivePath hive;
  if (!ParseHivePath(keyPath, &hive)) {
    SetError(error, "unknown hive in " + keyPath);
    return false;
  }
  if (SplitPath(hive.rest).empty() && hive.prefix.empty()) {
    SetError(error, "a hive cannot be protected");
    return false;
  }
  TextCall call;
  sqlite3* db = call.Open(error);
  if (db == nullptr) return false;
  Transaction tx(db);
  int64_t base = 0, id = 0;
  bool created = false;
  LONG rc = tx.Begin(true);
  if (rc == ERROR_SUCCESS) rc = CreatePath(db, hive.root, hive.prefix, &base, &created);
  if (rc == ERROR_SUCCESS) rc = CreatePath(db, base, hive.rest, &id, &created);
  if (rc == ERROR_SUCCESS) rc = SetProtected(db, id);
  if (rc == ERROR_SUCCESS) rc = tx.Commit();
  if (rc != ERROR_SUCCESS) {
    SetError(error, "the registry cannot be written: " + Words(rc));
    return false;
  }
  return true;
}

}  // namespace platform
