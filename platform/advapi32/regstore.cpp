// The registry's storage in SQLite: connection, schema, statements and the key/value primitives.
#include "platform/advapi32/regstore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/core/codepage.h"
#include "platform/core/counters.h"
#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"

namespace platform::regstore {
namespace {

// How long a statement waits for another process's lock before the call fails as busy.
constexpr int kBusyTimeoutMs = 15000;
std::atomic<int> g_busyTimeoutMs{kBusyTimeoutMs};
constexpr size_t kMaxKeyName = 255;  // the longest name a key may be created with

const char* const kSchema[] = {
    "CREATE TABLE keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " protected INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(parent, folded))",
    "CREATE TABLE vals("
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, folded)) WITHOUT ROWID",
    "INSERT INTO keys(id, parent, name, folded) VALUES"
    " (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),"
    " (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),"
    " (3, 0, 'HKEY_USERS', 'HKEY_USERS'),"
    " (4, 0, 'HKEY_CURRENT_CONFIG', 'HKEY_CURRENT_CONFIG')",
};

// The rows of a key's subtree, the key included.
#define SUBTREE                                        \
  "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"     \
  " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "

// The SQLite code of the last statement of this thread that failed (a planned failure gives the
// code its errno stands for), which decides the Win32 code a failed call answers.
thread_local int t_lastFailure = SQLITE_OK;

int NoteFailure(int code) {
  t_lastFailure = code;
  return code;
}

LONG Failed() { return Win32Code(t_lastFailure); }

// Runs a statement that returns no rows we need (rows are stepped over).
LONG Exec(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  int rc;
  while ((rc = s.Next()) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failed();
}

// Runs a statement expected to finish without rows.
LONG Done(Statement& s) { return s.Next() == SQLITE_DONE ? ERROR_SUCCESS : Failed(); }

// The cached statements of each open connection, by the address of their SQL text: every
// statement is a literal of this file, so one text has one address for the process's life.
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool busy = false;
};
using StatementCache = std::unordered_map<const char*, CachedStatement>;
std::mutex g_cacheMutex;
std::map<sqlite3*, StatementCache> g_caches;

struct CurrentDb {
  sqlite3* db = nullptr;
  std::string root;
  pid_t pid = 0;
  uint64_t generation = 0;
};

CurrentDb g_current;
// Why the last OpenFile failed, in words, for the tools' messages.
std::string g_openProblem;

// The process id, asked of the host once and again only in a forked child. A fork keeps no
// thread but the one that forked, so the registry lock is taken across it: the child never
// inherits it held by a thread it does not have.
pid_t g_pid = 0;
pid_t ThisProcess() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_pid = getpid();
    pthread_atfork([] { RegistryLock().lock(); }, [] { RegistryLock().unlock(); },
                   [] {
                     g_pid = getpid();
                     RegistryLock().unlock();
                   });
  });
  return g_pid;
}
// Connections a forked child inherited: never used or closed in the child (closing could
// checkpoint the parent's journal), but kept reachable.
std::vector<sqlite3*> g_inherited;

// Closes the process's connection at exit, so the journal is folded back into registry.db.
struct CloseAtExit {
  ~CloseAtExit() {
    if (g_current.db && g_current.pid == ThisProcess()) CloseConnection(g_current.db);
    g_current.db = nullptr;
    g_current.root.clear();
  }
} g_closeAtExit;

}  // namespace

namespace {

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
    if (IsLeadByte(cp, static_cast<unsigned char>(c))) {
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
      if (IsLeadByte(cp, static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ++i;
      continue;
    }
    if (i > start) parts.emplace_back(path.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

int Step(sqlite3_stmt* statement) {
  if (HostCallFails(HC_REGISTRY)) {
    switch (errno) {
      case ENOSPC: return NoteFailure(SQLITE_FULL);
      case EROFS: return NoteFailure(SQLITE_READONLY);
      case EBUSY: return NoteFailure(SQLITE_BUSY);
      default: return NoteFailure(SQLITE_IOERR);
    }
  }
  int rc = sqlite3_step(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) NoteFailure(sqlite3_extended_errcode(sqlite3_db_handle(statement)));
  return rc;
}

LONG Win32Code(int sqliteCode) {
  switch (sqliteCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_READONLY: return ERROR_WRITE_PROTECT;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_REGISTRY_CORRUPT;
    default: return ERROR_REGISTRY_IO_FAILED;
  }
}

std::string Words(LONG code) {
  switch (code) {
    case ERROR_BUSY: return "another program holds the registry (it stayed busy past the wait)";
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_WRITE_PROTECT: return "the machine is read-only";
    case ERROR_REGISTRY_CORRUPT: return "the registry is damaged";
    default: return "the disk failed to read or write the registry";
  }
}

void SetBusyTimeoutForTests(int milliseconds) {
  g_busyTimeoutMs = milliseconds;
  std::lock_guard<std::mutex> lock(RegistryLock());
  if (g_current.db) sqlite3_busy_timeout(g_current.db, milliseconds);
}

Statement::Statement(sqlite3* db, const char* sql) {
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto cache = g_caches.find(db);
    if (cache != g_caches.end()) {
      auto it = cache->second.find(sql);
      if (it != cache->second.end() && !it->second.busy) {
        it->second.busy = true;
        stmt_ = it->second.stmt;
        busy_ = &it->second.busy;
        return;
      }
      if (it == cache->second.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
          NoteFailure(sqlite3_extended_errcode(db));
          sqlite3_finalize(stmt);
          return;
        }
        CachedStatement& c = cache->second[sql];
        c = {stmt, true};
        stmt_ = stmt;
        busy_ = &c.busy;
        return;
      }
    }
  }
  // A connection without a cache, or the cached statement is in use: one of its own.
  if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
    NoteFailure(sqlite3_extended_errcode(db));
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() {
  if (busy_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  *busy_ = false;
}

Statement& Statement::Bind(int index, int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::BindText(int index, std::string_view text) {
  if (stmt_) sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
  // A null pointer would bind SQL NULL; an empty blob needs a real one.
  if (stmt_) sqlite3_bind_blob(stmt_, index, bytes.data() ? bytes.data() : "", static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

// A statement that could not be prepared answers why, as its step would have.
int Statement::Next() { return stmt_ ? Step(stmt_) : t_lastFailure == SQLITE_OK ? SQLITE_ERROR : t_lastFailure; }

int Statement::StepUncounted() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  const void* p = sqlite3_column_blob(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

Transaction::~Transaction() {
  if (active_) {
    // The rollback is not a counted statement: a planned failure must never leave a
    // transaction open. A commit that failed may have ended the transaction already.
    Statement rollback(db_, "ROLLBACK");
    if (rollback.StepUncounted() != SQLITE_DONE && sqlite3_get_autocommit(db_) == 0)
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  if (writing_) BumpCounter(kRegistryWritesDone);
}

LONG Transaction::Begin(bool write) {
  if (write && !writing_) {
    BumpCounter(kRegistryWritesBegun);
    writing_ = true;
  }
  LONG rc = Exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN");
  active_ = rc == ERROR_SUCCESS;
  return rc;
}

LONG Transaction::Commit() {
  LONG rc = Exec(db_, "COMMIT");
  if (rc == ERROR_SUCCESS) {
    active_ = false;
    if (writing_) BumpCounter(kRegistryWritesDone);
    writing_ = false;
  }
  return rc;
}

namespace {

// The connection's settings: the busy wait, and for a writable one the WAL journal, synced
// only at checkpoints.
LONG Configure(sqlite3* db, bool writable) {
  sqlite3_busy_timeout(db, g_busyTimeoutMs);
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_caches[db];
  }
  if (!writable) return ERROR_SUCCESS;
  LONG rc = Exec(db, "PRAGMA journal_mode=WAL");
  if (rc == ERROR_SUCCESS) rc = Exec(db, "PRAGMA synchronous=NORMAL");
  // Checkpoints (each one syncs) come once the journal holds about 32 MB rather than every
  // 1,000 pages, whatever the file's page size.
  if (rc == ERROR_SUCCESS) {
    Statement size(db, "PRAGMA page_size");
    int step = size.Next();
    if (step != SQLITE_ROW) return Failed();
    int64_t pages = (32 << 20) / (size.Int(0) > 0 ? size.Int(0) : 4096);
    if (sqlite3_wal_autocheckpoint(db, static_cast<int>(pages)) != SQLITE_OK) rc = ERROR_REGISTRY_IO_FAILED;
  }
  return rc;
}

// Whether the file holds a registry: both tables and the four hive rows. The first read of the
// file, so a file that is not a database, or one held by another process past the wait, fails here.
LONG CheckSchema(sqlite3* db) {
  Statement tables(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')");
  int rc = tables.Next();
  if (rc != SQLITE_ROW) return Failed();
  if (tables.Int(0) != 2) return NoteFailure(SQLITE_CORRUPT), Failed();
  Statement hives(db, "SELECT count(*) FROM keys WHERE parent = 0 AND id IN (1, 2, 3, 4)");
  rc = hives.Next();
  if (rc != SQLITE_ROW) return Failed();
  if (hives.Int(0) != 4) return NoteFailure(SQLITE_CORRUPT), Failed();
  return ERROR_SUCCESS;
}

// The fix a problem with the registry file asks for.
std::string FixFor(LONG code) {
  switch (code) {
    case ERROR_BUSY: return "; try again once the other program is done";
    case ERROR_DISK_FULL: return "; free some space on the disk";
    case ERROR_REGISTRY_CORRUPT:
      return "; put back a copy of registry.db, or make the machine again with `tidalix machine create`";
    default: return "";
  }
}

sqlite3* OpenFailed(sqlite3* db, const std::string& hostPath, LONG code, const std::string& what, LONG* out) {
  if (db) CloseConnection(db);
  g_openProblem = hostPath + ": " + what + FixFor(code);
  *out = code;
  return nullptr;
}

// Whether this process may write the file and make the journal next to it (a read-only mount,
// an immutable file or a folder without write permission refuses).
bool Writable(const std::string& hostPath) {
  std::string dir = hostPath.substr(0, hostPath.rfind('/'));
  return access(hostPath.c_str(), W_OK) == 0 && access(dir.empty() ? "/" : dir.c_str(), W_OK) == 0;
}

// The file as an SQLite URI, the characters a URI gives a meaning escaped.
std::string FileUri(const std::string& hostPath) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : hostPath) {
    if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7f) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri;
}

}  // namespace

sqlite3* OpenFile(const std::string& hostPath, LONG* code) {
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return OpenFailed(nullptr, hostPath, ERROR_REGISTRY_CORRUPT, "the registry is missing", code);
    return OpenFailed(nullptr, hostPath, ERROR_REGISTRY_IO_FAILED, std::string("cannot be read (") + std::strerror(errno) + ")", code);
  }
  if (!S_ISREG(st.st_mode))
    return OpenFailed(nullptr, hostPath, ERROR_REGISTRY_CORRUPT, "the registry is damaged: not a regular file", code);
  if (st.st_size == 0)
    return OpenFailed(nullptr, hostPath, ERROR_REGISTRY_CORRUPT, "the registry is damaged: the file is empty", code);
  bool writable = Writable(hostPath);
  // A machine that cannot be written is read as it stands: read-only when the journal's index
  // can be had, else as an immutable file (nobody can change it meanwhile).
  const int kReadOnly = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
  int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX : kReadOnly;
  for (int attempt = 0;; ++attempt) {
    sqlite3* db = nullptr;
    std::string name = hostPath;
    int openFlags = flags;
    if (attempt == 1) {
      name = FileUri(hostPath) + "?immutable=1";
      openFlags |= SQLITE_OPEN_URI;
    }
    if (sqlite3_open_v2(name.c_str(), &db, openFlags, nullptr) != SQLITE_OK) {
      int err = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
      if (!writable && attempt == 0) {
        sqlite3_close_v2(db);
        continue;
      }
      sqlite3_close_v2(db);
      return OpenFailed(nullptr, hostPath, Win32Code(err), Words(Win32Code(err)), code);
    }
    t_lastFailure = SQLITE_OK;
    LONG rc = Configure(db, writable);
    if (rc == ERROR_SUCCESS) rc = CheckSchema(db);
    if (rc != ERROR_SUCCESS && !writable && attempt == 0 && (t_lastFailure & 0xff) == SQLITE_CANTOPEN) {
      CloseConnection(db);
      continue;
    }
    if (rc != ERROR_SUCCESS) return OpenFailed(db, hostPath, rc, Words(rc), code);
    g_openProblem.clear();
    return db;
  }
}

sqlite3* CreateFile(const std::string& hostPath, LONG* code) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_NOFOLLOW |
              SQLITE_OPEN_NOMUTEX;
  struct stat st;
  if (lstat(hostPath.c_str(), &st) == 0)
    return OpenFailed(nullptr, hostPath, ERROR_ALREADY_EXISTS, "a registry is there already", code);
  if (sqlite3_open_v2(hostPath.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    LONG rc = Win32Code(db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
    sqlite3_close_v2(db);
    return OpenFailed(nullptr, hostPath, rc, Words(rc), code);
  }
  // Registry rows are small: small pages keep what a call writes to the journal small.
  LONG rc = Exec(db, "PRAGMA page_size=1024");
  if (rc == ERROR_SUCCESS) rc = Configure(db, true);
  if (rc == ERROR_SUCCESS) {
    Transaction t(db);
    rc = t.Begin(true);
    for (const char* sql : kSchema)
      if (rc == ERROR_SUCCESS) rc = Exec(db, sql);
    int64_t classes = 0;
    bool created = false;
    if (rc == ERROR_SUCCESS) rc = CreatePath(db, kLocalMachine, kClassesPath, &classes, &created);
    if (rc == ERROR_SUCCESS) rc = t.Commit();
  }
  if (rc != ERROR_SUCCESS) return OpenFailed(db, hostPath, rc, Words(rc), code);
  g_openProblem.clear();
  return db;
}

std::string OpenProblem() { return g_openProblem; }

void CloseConnection(sqlite3* db) {
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto cache = g_caches.find(db);
    if (cache != g_caches.end()) {
      for (auto& [sql, c] : cache->second) sqlite3_finalize(c.stmt);
      g_caches.erase(cache);
    }
  }
  sqlite3_close_v2(db);
}

LONG Flush(sqlite3* db) {
  int logFrames = 0, checkpointed = 0;
  if (HostCallFails(HC_REGISTRY)) return NoteFailure(SQLITE_IOERR), Failed();
  int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &checkpointed);
  return rc == SQLITE_OK ? ERROR_SUCCESS : Win32Code(NoteFailure(rc));
}

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

sqlite3* Current(LONG* code, uint64_t* generation) {
  const MachineConfig* machine = CurrentMachine();
  if (machine == nullptr) {
    *code = ERROR_REGISTRY_IO_FAILED;
    return nullptr;
  }
  pid_t pid = ThisProcess();
  if (g_current.db && g_current.pid != pid) {
    g_inherited.push_back(g_current.db);
    g_current.db = nullptr;
  }
  if (g_current.db && g_current.root != machine->root) {
    CloseConnection(g_current.db);
    g_current.db = nullptr;
  }
  if (g_current.db == nullptr) {
    sqlite3* db = OpenFile(machine->root + "/registry.db", code);
    if (db == nullptr) return nullptr;
    // A forked child keeps the parent's generation: its inherited handles stay good.
    if (g_current.root != machine->root) ++g_current.generation;
    g_current.db = db;
    g_current.root = machine->root;
    g_current.pid = pid;
  }
  *generation = g_current.generation;
  return g_current.db;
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

LONG ProtectedAndParent(sqlite3* db, int64_t id, bool* isProtected, bool* any) {
  Statement s(db, "SELECT protected, EXISTS(SELECT 1 FROM keys WHERE parent = ?1) FROM keys WHERE id = ?1");
  s.Bind(1, id);
  int rc = s.Next();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed();
  *isProtected = rc == SQLITE_ROW && s.Int(0) != 0;
  *any = rc == SQLITE_ROW && s.Int(1) != 0;
  return ERROR_SUCCESS;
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
  while ((rc = s.Next()) == SQLITE_ROW)
    out->push_back({s.Text(0), static_cast<DWORD>(s.Int(1)), s.Text(2)});
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failed();
}

LONG NthChild(sqlite3* db, int64_t parent, DWORD index, bool* found, std::string* name) {
  Statement s(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
  s.Bind(1, parent).Bind(2, static_cast<int64_t>(index));
  int rc = s.Next();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed();
  *found = rc == SQLITE_ROW;
  if (*found) *name = s.Text(0);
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
