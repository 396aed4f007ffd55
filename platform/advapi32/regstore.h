// SPDX-License-Identifier: MIT
// The registry's storage: the machine's registry.db (SQLite), its schema, and the key and value
// primitives the Win32 registry functions and the registry text build on. Keys are rows with a
// parent; the four hives are fixed rows. Names keep their case and match with only the letters A-Z folded.
// Every statement counts as one HC_REGISTRY host call, so tests can make any of them fail.
//
// Durability: the journal is WAL with synchronous=NORMAL. Every call is atomic, and a process
// killed at any point leaves the registry as it was after some call of its own; what a crash of
// the whole host may lose is the last calls before it, as Windows' own registry is written back
// lazily. RegFlushKey forces everything written so far onto the disk (a full checkpoint, which
// syncs the journal and the database). The journal starts again from nothing once a checkpoint
// has folded all of it in, so it holds no more than what was written since.
//
// Each call is its own transaction, committed before the call returns: a call that reports
// success has reached the journal, and neither the process's death nor a later failure takes it
// back; a call that fails (a full disk, a damaged file, another process holding the registry past
// the busy wait) has changed nothing and answers a Win32 error code that says which (Win32Code),
// never "not found" or "no more items".
//
// Only the creation of a machine makes a registry (CreateFile): any other open of a missing,
// empty or damaged registry.db fails. A registry.db this process cannot write (a read-only
// machine) is opened for reading only.
//
// Statements are prepared once per connection and kept (each SQL text has one cached statement;
// a second use of the same text while the first is still open gets a statement of its own).
// Connections are used only under RegistryLock(), so SQLite's own locking is left out.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "windows.h"

namespace platform::regstore {

// Fixed ids of the hive roots.
constexpr int64_t kLocalMachine = 1;
constexpr int64_t kCurrentUser = 2;
constexpr int64_t kUsers = 3;
constexpr int64_t kCurrentConfig = 4;
// HKEY_CLASSES_ROOT is this key below HKEY_LOCAL_MACHINE.
constexpr const char* kClassesPath = "Software\\Classes";

// Folds a-z onto A-Z and nothing else: the registry's rule for comparing and ordering names
// (upper case, so "_" sorts after the letters as Windows sorts it).
std::string Fold(std::string_view name);

// The non-empty components of a backslash-separated key path.
std::vector<std::string> SplitPath(std::string_view path);

// Runs one step of a prepared statement, counted as a registry host call. Returns the SQLite
// code; a planned failure answers the code its errno stands for (ENOSPC: SQLITE_FULL, EROFS:
// SQLITE_READONLY, EBUSY: SQLITE_BUSY, else SQLITE_IOERR) without touching the statement.
int Step(sqlite3_stmt* statement);

// The Win32 code a call answers for a failed statement's SQLite code: ERROR_BUSY (another
// process held the registry past the busy wait), ERROR_DISK_FULL, ERROR_WRITE_PROTECT (a
// read-only machine), ERROR_REGISTRY_CORRUPT (a damaged, empty or missing registry.db), and
// ERROR_REGISTRY_IO_FAILED for any other failure to read or write it.
LONG Win32Code(int sqliteCode);
// What such a code means, in words ("the disk is full").
std::string Words(LONG code);

// Tests only: how long a statement waits for another process's lock (15 s unless set).
void SetBusyTimeoutForTests(int milliseconds);

// A statement of the connection's cache, reset and handed back when done.
class Statement {
 public:
  // `sql` is a string literal: the cache knows a text by its address.
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& Bind(int index, int64_t value);
  Statement& BindText(int index, std::string_view text);
  Statement& BindBlob(int index, std::string_view bytes);
  // One step: SQLITE_ROW, SQLITE_DONE or an error code.
  int Next();
  // A step that no planned failure can stop (for a rollback).
  int StepUncounted();
  int64_t Int(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool* busy_ = nullptr;  // the cache's mark while this holds a cached statement
};

// A transaction that rolls back unless committed. Writers take the write lock at once
// (BEGIN IMMEDIATE), so two processes never deadlock upgrading a read. A write counts on the
// machine's kRegistryWritesBegun before it starts and on kRegistryWritesDone once it is
// committed or rolled back, so a process may keep what it read while the two agree and have not
// moved (a writer killed in between leaves them apart: nothing is trusted from then on).
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  LONG Begin(bool write);
  LONG Commit();

 private:
  sqlite3* db_;
  bool active_ = false;
  bool writing_ = false;  // a write was announced on the machine's counters and not yet ended
};

// Opens an existing registry database file: WAL journal, busy timeout, and a check that it holds
// the registry's tables and hives. Null with *code set on failure; a missing, empty or damaged
// file, or one that is no regular file, is ERROR_REGISTRY_CORRUPT. Symbolic links are not followed.
sqlite3* OpenFile(const std::string& hostPath, LONG* code);
// Makes a new registry database file, with the schema and the hive rows; fails when the file
// is there already.
sqlite3* CreateFile(const std::string& hostPath, LONG* code);
// Why the last OpenFile or CreateFile failed, in words and with the fix ("MACHINE/registry.db:
// the registry is damaged: the file is empty; put back a copy ..."); "" after success.
std::string OpenProblem();
// Closes a connection OpenFile gave, with its cached statements.
void CloseConnection(sqlite3* db);
// Forces what the connection has committed onto the disk.
LONG Flush(sqlite3* db);

// The registry of this process's machine, opened on the first registry call and reopened when
// the machine changes or in a forked child. Callers hold RegistryLock(). `generation` changes
// whenever another machine's registry is opened, so handles of an earlier machine go stale.
sqlite3* Current(LONG* code, uint64_t* generation);
std::mutex& RegistryLock();

// Key primitives. Each returns ERROR_SUCCESS, or the Win32Code of a failed statement.
LONG KeyExists(sqlite3* db, int64_t id, bool* exists);
// The child of `parent` called `name` (any case); *child is 0 when there is none.
LONG FindChild(sqlite3* db, int64_t parent, std::string_view name, int64_t* child);
// ERROR_INVALID_PARAMETER for a name longer than 255 bytes.
LONG AddChild(sqlite3* db, int64_t parent, std::string_view name, int64_t* child);
// Follows `path` from `from`; ERROR_FILE_NOT_FOUND when a component is missing.
LONG Walk(sqlite3* db, int64_t from, std::string_view path, int64_t* id);
// The stored names along the path from `from` (for export), with the found id.
LONG WalkNames(sqlite3* db, int64_t from, std::string_view path, int64_t* id, std::string* names);
// Follows `path`, creating what is missing; *created tells whether the last key is new.
LONG CreatePath(sqlite3* db, int64_t from, std::string_view path, int64_t* id, bool* created);
LONG IsProtected(sqlite3* db, int64_t id, bool* isProtected);
LONG SetProtected(sqlite3* db, int64_t id);
// What a call about to open or delete a key needs to know of it.
struct KeyFacts {
  int64_t id = 0;
  bool isProtected = false;
  bool hasSubkeys = false;
};
// Follows `path` from `from` as Walk does (ERROR_FILE_NOT_FOUND when a component is missing), the
// lookup of the last component telling the facts of the key found. An empty path names `from`
// itself: ERROR_KEY_DELETED when it is gone.
LONG WalkFacts(sqlite3* db, int64_t from, std::string_view path, KeyFacts* out);
LONG DeleteTree(sqlite3* db, int64_t id);
// Deletes a key known to have no subkeys, with its values.
LONG DeleteLeaf(sqlite3* db, int64_t id);
// The key's parent id and own name.
LONG KeyInfo(sqlite3* db, int64_t id, int64_t* parent, std::string* name);

struct Child {
  int64_t id;
  std::string name;
};
struct Value {
  std::string name;
  DWORD type;
  std::string data;
};
// Children and values in the order of their names without regard to case.
LONG Children(sqlite3* db, int64_t parent, std::vector<Child>* out);
LONG Values(sqlite3* db, int64_t key, std::vector<Value>* out);
// The index-th child or value in that order; *found false past the end. NthChild also tells
// whether the parent itself still exists.
LONG NthChild(sqlite3* db, int64_t parent, DWORD index, bool* parentExists, bool* found, std::string* name);
LONG NthValue(sqlite3* db, int64_t key, DWORD index, bool* found, Value* out);

LONG GetValue(sqlite3* db, int64_t key, std::string_view name, bool* found, Value* out);
LONG SetValue(sqlite3* db, int64_t key, std::string_view name, DWORD type, std::string_view data);
LONG DeleteValue(sqlite3* db, int64_t key, std::string_view name, bool* found);

// A textual key path "HKEY_LOCAL_MACHINE\Software\X" split into its hive's root id (resolving
// HKEY_CLASSES_ROOT to its place below HKEY_LOCAL_MACHINE) and the rest. The hive may also be
// written HKLM, HKCU, HKCR, HKU or HKCC. False for an unknown hive.
struct HivePath {
  std::string hiveName;  // the canonical name, as export writes it
  int64_t root;          // the hive's row
  std::string prefix;    // what lies between the hive row and the rest (HKCR: Software\Classes)
  std::string rest;
};
bool ParseHivePath(std::string_view path, HivePath* out);

}  // namespace platform::regstore
