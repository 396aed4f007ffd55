// SPDX-License-Identifier: MIT
// The registry store's key and value primitives: names folded and paths split as the registry
// compares them, keys found, made, walked, protected and deleted, their children and values
// listed, read, set and deleted, and textual key paths split at their hive.
#include "platform/advapi32/regstore.h"

#include "platform/advapi32/regstore_internal.h"
#include "platform/core/codepage.h"
#include "platform/core/machine.h"

namespace platform::regstore {
namespace {

constexpr size_t kMaxKeyName = 255;  // the longest name a key may be created with
// No code page has a lead byte below this one: the bytes under it are asked about no further.
constexpr unsigned char kLowestLeadByte = 0x81;

// The rows of a key's subtree, the key included.
#define SUBTREE                                    \
  "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL" \
  " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "

// The machine's code page: a key name's double-byte characters are kept whole, as the path
// resolver keeps a file name's.
unsigned NameCodepage() {
  const MachineConfig* machine = CurrentMachine();
  return machine ? machine->codepage : 1252;
}

}  // namespace

std::string Fold(std::string_view name) {
  std::string out(name);
  unsigned cp = NameCodepage();
  for (size_t i = 0; i < out.size(); ++i) {
    char& c = out[i];
    if (static_cast<unsigned char>(c) >= kLowestLeadByte && IsLeadByte(cp, static_cast<unsigned char>(c))) {
      ++i;  // the second byte is part of the character, never a letter to fold
      continue;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return out;
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  unsigned cp = NameCodepage();
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\') {
      // A separator only between characters: the second byte of a double-byte one may be 0x5C.
      if (static_cast<unsigned char>(path[i]) >= kLowestLeadByte && IsLeadByte(cp, static_cast<unsigned char>(path[i])) &&
          i + 1 < path.size())
        ++i;
      continue;
    }
    if (i > start) parts.emplace_back(path.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

LONG KeyExists(sqlite3* db, int64_t id, bool* exists) {
  Statement s(db, "SELECT 1 FROM keys WHERE id = ?1");
  s.Bind(1, id);
  int rc = s.Next();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed();
  *exists = rc == SQLITE_ROW;
  return ERROR_SUCCESS;
}

LONG FindChild(sqlite3* db, int64_t parent, std::string_view name, int64_t* child) {
  Statement s(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
  s.Bind(1, parent).BindText(2, Fold(name));
  int rc = s.Next();
  if (rc == SQLITE_ROW) {
    *child = s.Int(0);
    return ERROR_SUCCESS;
  }
  if (rc != SQLITE_DONE) return Failed();
  *child = 0;
  return ERROR_SUCCESS;
}

LONG AddChild(sqlite3* db, int64_t parent, std::string_view name, int64_t* child) {
  if (name.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
  Statement s(db, "INSERT INTO keys(parent, name, folded) VALUES (?1, ?2, ?3)");
  s.Bind(1, parent).BindText(2, name).BindText(3, Fold(name));
  if (LONG rc = Done(s)) return rc;
  *child = sqlite3_last_insert_rowid(db);
  return ERROR_SUCCESS;
}

LONG WalkNames(sqlite3* db, int64_t from, std::string_view path, int64_t* id, std::string* names) {
  int64_t at = from;
  for (const std::string& part : SplitPath(path)) {
    Statement s(db, "SELECT id, name FROM keys WHERE parent = ?1 AND folded = ?2");
    s.Bind(1, at).BindText(2, Fold(part));
    int rc = s.Next();
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return Failed();
    at = s.Int(0);
    if (names) {
      names->push_back('\\');
      names->append(s.Text(1));
    }
  }
  *id = at;
  return ERROR_SUCCESS;
}

LONG Walk(sqlite3* db, int64_t from, std::string_view path, int64_t* id) {
  return WalkNames(db, from, path, id, nullptr);
}

LONG CreatePath(sqlite3* db, int64_t from, std::string_view path, int64_t* id, bool* created) {
  int64_t at = from;
  *created = false;
  for (const std::string& part : SplitPath(path)) {
    int64_t child = 0;
    if (LONG rc = FindChild(db, at, part, &child)) return rc;
    if (child == 0) {
      if (LONG rc = AddChild(db, at, part, &child)) return rc;
      *created = true;
    } else {
      *created = false;
    }
    at = child;
  }
  *id = at;
  return ERROR_SUCCESS;
}

LONG IsProtected(sqlite3* db, int64_t id, bool* isProtected) {
  Statement s(db, "SELECT protected FROM keys WHERE id = ?1");
  s.Bind(1, id);
  int rc = s.Next();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed();
  *isProtected = rc == SQLITE_ROW && s.Int(0) != 0;
  return ERROR_SUCCESS;
}

LONG SetProtected(sqlite3* db, int64_t id) {
  Statement s(db, "UPDATE keys SET protected = 1 WHERE id = ?1");
  s.Bind(1, id);
  return Done(s);
}

LONG WalkFacts(sqlite3* db, int64_t from, std::string_view path, KeyFacts* out) {
  std::vector<std::string> parts = SplitPath(path);
  int64_t at = from;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int64_t child = 0;
    if (LONG rc = FindChild(db, at, parts[i], &child)) return rc;
    if (child == 0) return ERROR_FILE_NOT_FOUND;
    at = child;
  }
  int rc;
  if (parts.empty()) {
    Statement s(db,
                "SELECT id, protected, EXISTS(SELECT 1 FROM keys c WHERE c.parent = k.id) FROM keys k WHERE k.id = ?1");
    s.Bind(1, at);
    rc = s.Next();
    if (rc == SQLITE_ROW) *out = {s.Int(0), s.Int(1) != 0, s.Int(2) != 0};
  } else {
    Statement s(db,
                "SELECT id, protected, EXISTS(SELECT 1 FROM keys c WHERE c.parent = k.id) FROM keys k"
                " WHERE k.parent = ?1 AND k.folded = ?2");
    s.Bind(1, at).BindText(2, Fold(parts.back()));
    rc = s.Next();
    if (rc == SQLITE_ROW) *out = {s.Int(0), s.Int(1) != 0, s.Int(2) != 0};
  }
  if (rc == SQLITE_DONE) return parts.empty() ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
  return rc == SQLITE_ROW ? ERROR_SUCCESS : Failed();
}

LONG DeleteLeaf(sqlite3* db, int64_t id) {
  Statement values(db, "DELETE FROM vals WHERE key = ?1");
  values.Bind(1, id);
  if (LONG rc = Done(values)) return rc;
  Statement key(db, "DELETE FROM keys WHERE id = ?1");
  key.Bind(1, id);
  return Done(key);
}

LONG DeleteTree(sqlite3* db, int64_t id) {
  Statement values(db, SUBTREE "DELETE FROM vals WHERE key IN sub");
  values.Bind(1, id);
  if (LONG rc = Done(values)) return rc;
  Statement keys(db, SUBTREE "DELETE FROM keys WHERE id IN sub");
  keys.Bind(1, id);
  return Done(keys);
}

LONG KeyInfo(sqlite3* db, int64_t id, int64_t* parent, std::string* name) {
  Statement s(db, "SELECT parent, name FROM keys WHERE id = ?1");
  s.Bind(1, id);
  int rc = s.Next();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return Failed();
  *parent = s.Int(0);
  *name = s.Text(1);
  return ERROR_SUCCESS;
}

LONG Children(sqlite3* db, int64_t parent, std::vector<Child>* out) {
  out->clear();
  Statement s(db, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY folded");
  s.Bind(1, parent);
  int rc;
  while ((rc = s.Next()) == SQLITE_ROW) out->push_back({s.Int(0), s.Text(1)});
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failed();
}

LONG Values(sqlite3* db, int64_t key, std::vector<Value>* out) {
  out->clear();
  Statement s(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded");
  s.Bind(1, key);
  int rc;
  while ((rc = s.Next()) == SQLITE_ROW) out->push_back({s.Text(0), static_cast<DWORD>(s.Int(1)), s.Text(2)});
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failed();
}

LONG NthChild(sqlite3* db, int64_t parent, DWORD index, bool* parentExists, bool* found, std::string* name) {
  // One row always: whether the parent exists, and the child's name (NULL past the end).
  Statement s(db,
              "SELECT EXISTS(SELECT 1 FROM keys WHERE id = ?1),"
              " (SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2)");
  s.Bind(1, parent).Bind(2, static_cast<int64_t>(index));
  if (s.Next() != SQLITE_ROW) return Failed();
  *parentExists = s.Int(0) != 0;
  *found = !s.IsNull(1);
  if (*found) *name = s.Text(1);
  return ERROR_SUCCESS;
}

LONG NthValue(sqlite3* db, int64_t key, DWORD index, bool* found, Value* out) {
  Statement s(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
  s.Bind(1, key).Bind(2, static_cast<int64_t>(index));
  int rc = s.Next();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed();
  *found = rc == SQLITE_ROW;
  if (*found) *out = {s.Text(0), static_cast<DWORD>(s.Int(1)), s.Text(2)};
  return ERROR_SUCCESS;
}

LONG GetValue(sqlite3* db, int64_t key, std::string_view name, bool* found, Value* out) {
  Statement s(db, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
  s.Bind(1, key).BindText(2, Fold(name));
  int rc = s.Next();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed();
  *found = rc == SQLITE_ROW;
  if (*found) *out = {s.Text(0), static_cast<DWORD>(s.Int(1)), s.Text(2)};
  return ERROR_SUCCESS;
}

LONG SetValue(sqlite3* db, int64_t key, std::string_view name, DWORD type, std::string_view data) {
  // A value set again keeps the case of the name it was created with.
  Statement s(db,
              "INSERT INTO vals(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
              " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
  s.Bind(1, key).BindText(2, name).BindText(3, Fold(name)).Bind(4, type).BindBlob(5, data);
  return Done(s);
}

LONG DeleteValue(sqlite3* db, int64_t key, std::string_view name, bool* found) {
  Statement s(db, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
  s.Bind(1, key).BindText(2, Fold(name));
  if (LONG rc = Done(s)) return rc;
  *found = sqlite3_changes(db) > 0;
  return ERROR_SUCCESS;
}

bool ParseHivePath(std::string_view path, HivePath* out) {
  static const struct {
    const char* name;
    const char* shortName;
    int64_t root;
    const char* prefix;
  } kHives[] = {
      {"HKEY_LOCAL_MACHINE", "HKLM", kLocalMachine, ""},
      {"HKEY_CURRENT_USER", "HKCU", kCurrentUser, ""},
      {"HKEY_USERS", "HKU", kUsers, ""},
      {"HKEY_CURRENT_CONFIG", "HKCC", kCurrentConfig, ""},
      {"HKEY_CLASSES_ROOT", "HKCR", kLocalMachine, kClassesPath},
  };
  size_t slash = path.find('\\');
  std::string hive = Fold(path.substr(0, slash));
  for (const auto& h : kHives) {
    if (hive == Fold(h.name) || hive == Fold(h.shortName)) {
      out->hiveName = h.name;
      out->root = h.root;
      out->prefix = h.prefix;
      out->rest = slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1));
      return true;
    }
  }
  return false;
}

}  // namespace platform::regstore
