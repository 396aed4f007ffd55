// The registry's storage in SQLite: connection, schema, statements and the key/value primitives.
#include "platform/advapi32/regstore.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>
#include <unordered_map>

#include "platform/core/codepage.h"
#include "platform/core/counters.h"
#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/publish.h"

namespace platform::regstore {
namespace {

constexpr int kBusyTimeoutMs = 15000;
constexpr size_t kMaxKeyName = 255;  // the longest name a key may be created with

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " protected INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(parent, folded))",
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, folded)) WITHOUT ROWID",
    "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
    " (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),"
    " (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),"
    " (3, 0, 'HKEY_USERS', 'HKEY_USERS'),"
    " (4, 0, 'HKEY_CURRENT_CONFIG', 'HKEY_CURRENT_CONFIG')",
};

// The rows of a key's subtree, the key included.
#define SUBTREE                                        \
  "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"     \
  " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "

LONG Failed() { return ERROR_REGISTRY_IO_FAILED; }

// Runs a statement that returns no rows we need (rows are stepped over).
LONG Exec(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  if (!s.ok()) return Failed();
  int rc;
  while ((rc = s.Next()) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failed();
}

// Runs a statement expected to finish without rows.
LONG Done(Statement& s) {
  if (!s.ok()) return Failed();
  return s.Next() == SQLITE_DONE ? ERROR_SUCCESS : Failed();
}

// The cached statements of each open connection, by SQL text.
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool busy = false;
};
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using StatementCache = std::unordered_map<std::string, CachedStatement, TextHash, std::equal_to<>>;
std::mutex g_cacheMutex;
std::map<sqlite3*, StatementCache> g_caches;

// The run of writes: the write transaction kept open across registry calls (regstore.h).
// Guarded by RegistryLock().
constexpr auto kRunWindow = std::chrono::milliseconds(10);
sqlite3* g_run = nullptr;  // the connection a run is open on; null when none is

// The writer thread commits a run at the latest kRunWindow after it started. Declared before
// g_closeAtExit, so it outlives that object's clean-up at exit.
struct Writer {
  std::mutex lock;  // taken after RegistryLock(), never before it
  std::condition_variable wake;
  std::thread* thread = nullptr;  // this process's; a forked child leaves its parent's alone
  bool stop = false;
  bool armed = false;
  std::chrono::steady_clock::time_point due;
};
Writer g_writer;

struct CurrentDb {
  sqlite3* db = nullptr;
  std::string root;
  pid_t pid = 0;
  uint64_t generation = 0;
};

CurrentDb g_current;
// Why the last OpenFile failed, in SQLite's words, for the tools' messages.
std::string g_openProblem;

// The process id, asked of the host once and again only in a forked child.
pid_t g_pid = 0;
pid_t ThisProcess() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_pid = getpid();
    pthread_atfork(nullptr, nullptr, [] { g_pid = getpid(); });
  });
  return g_pid;
}
// Connections a forked child inherited: never used or closed in the child (closing could
// checkpoint the parent's journal), but kept reachable.
std::vector<sqlite3*> g_inherited;

// Commits the open run, if any. The caller holds RegistryLock().
void EndRunLocked() {
  sqlite3* db = g_run;
  if (db == nullptr) return;
  g_run = nullptr;
  Statement commit(db, "COMMIT");
  if (!commit.ok() || commit.StepUncounted() != SQLITE_DONE) {
    Statement rollback(db, "ROLLBACK");
    if (!rollback.ok() || rollback.StepUncounted() != SQLITE_DONE) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  BumpCounter(kRegistryWritesDone);
}

void WriterLoop() {
  std::unique_lock<std::mutex> lk(g_writer.lock);
  for (;;) {
    g_writer.wake.wait(lk, [] { return g_writer.stop || g_writer.armed; });
    if (g_writer.stop) return;
    g_writer.wake.wait_until(lk, g_writer.due, [] { return g_writer.stop; });
    if (g_writer.stop) return;
    g_writer.armed = false;
    lk.unlock();
    {
      std::lock_guard<std::mutex> registry(RegistryLock());
      EndRunLocked();
    }
    lk.lock();
  }
}

void StopWriter() {
  if (g_writer.thread == nullptr) return;
  {
    std::lock_guard<std::mutex> lk(g_writer.lock);
    g_writer.stop = true;
  }
  g_writer.wake.notify_one();
  g_writer.thread->join();
  delete g_writer.thread;
  g_writer.thread = nullptr;
}

// A fork leaves no thread but the one that forked: the child drops its parent's writer and run
// (the parent commits that run; the child never uses the connection it inherited), and neither
// lock may be held across the fork by a thread the child will not have.
void HoldForFork() {
  RegistryLock().lock();
  g_writer.lock.lock();
}
void ReleaseAfterFork() {
  g_writer.lock.unlock();
  RegistryLock().unlock();
}
void ForgetParentsRun() {
  g_run = nullptr;
  g_writer.thread = nullptr;
  g_writer.stop = false;
  g_writer.armed = false;
  ReleaseAfterFork();
}

// Starts a run on `db`, whose write transaction is open: the writer is told when to commit it.
// False when there is no writer to be had (the caller then commits at once).
bool StartRun(sqlite3* db) {
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_atfork(HoldForFork, ReleaseAfterFork, ForgetParentsRun);
    AddPublisher(PublishRun);
  });
  std::lock_guard<std::mutex> lk(g_writer.lock);
  if (g_writer.thread == nullptr) {
    try {
      g_writer.stop = false;
      g_writer.thread = new std::thread(WriterLoop);
    } catch (...) {
      return false;
    }
  }
  g_run = db;
  g_writer.armed = true;
  g_writer.due = std::chrono::steady_clock::now() + kRunWindow;
  g_writer.wake.notify_one();
  return true;
}

// Closes the process's connection at exit, so the journal is folded back into registry.db,
// after committing the open run.
struct CloseAtExit {
  ~CloseAtExit() {
    StopWriter();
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
  if (HostCallFails(HC_REGISTRY)) return SQLITE_IOERR;
  return sqlite3_step(statement);
}

Statement::Statement(sqlite3* db, const char* sql) {
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto cache = g_caches.find(db);
    if (cache != g_caches.end()) {
      auto it = cache->second.find(std::string_view(sql));
      if (it != cache->second.end() && !it->second.busy) {
        it->second.busy = true;
        stmt_ = it->second.stmt;
        busy_ = &it->second.busy;
        return;
      }
      if (it == cache->second.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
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

int Statement::Next() { return stmt_ ? Step(stmt_) : SQLITE_MISUSE; }

int Statement::StepUncounted() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
  const void* p = sqlite3_column_blob(stmt_, column);
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

Transaction::~Transaction() {
  if (active_) {
    // The rollback is not a counted statement: a planned failure must never leave a transaction open.
    if (nested_) {
      Statement undo(db_, "ROLLBACK TO call");
      Statement release(db_, "RELEASE call");
      if (!undo.ok() || undo.StepUncounted() != SQLITE_DONE || !release.ok() || release.StepUncounted() != SQLITE_DONE)
        sqlite3_exec(db_, "ROLLBACK TO call; RELEASE call", nullptr, nullptr, nullptr);
    } else {
      Statement rollback(db_, "ROLLBACK");
      if (!rollback.ok() || rollback.StepUncounted() != SQLITE_DONE) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  if (writing_) BumpCounter(kRegistryWritesDone);
}

LONG Transaction::Begin(bool write) {
  if (g_run == db_) {
    if (joinRun_) {
      // Inside the open run: a savepoint stands for the call's own transaction.
      nested_ = true;
      LONG rc = Exec(db_, "SAVEPOINT call");
      active_ = rc == ERROR_SUCCESS;
      return rc;
    }
    EndRunLocked();  // a transaction that stands alone: the run before it is committed first
  }
  if (write && !writing_) {
    BumpCounter(kRegistryWritesBegun);
    writing_ = true;
  }
  LONG rc = Exec(db_, write ? "BEGIN IMMEDIATE" : "BEGIN");
  active_ = rc == ERROR_SUCCESS;
  return rc;
}

LONG Transaction::Commit() {
  if (nested_) {
    LONG rc = Exec(db_, "RELEASE call");
    if (rc == ERROR_SUCCESS) active_ = false;
    return rc;
  }
  if (joinRun_ && writing_) {
    // The call's writes stay open as the start of a run. This check stands for its COMMIT, so
    // a planned failure there fails the call as a failed commit would.
    if (HostCallFails(HC_REGISTRY)) return Failed();
    if (StartRun(db_)) {
      active_ = false;
      writing_ = false;  // the run's commit ends the announced write
      return ERROR_SUCCESS;
    }
  }
  LONG rc = Exec(db_, "COMMIT");
  if (rc == ERROR_SUCCESS) {
    active_ = false;
    if (writing_) BumpCounter(kRegistryWritesDone);
    writing_ = false;
  }
  return rc;
}

void PublishRun() {
  std::lock_guard<std::mutex> lock(RegistryLock());
  EndRunLocked();
}

sqlite3* OpenFile(const std::string& hostPath, LONG* code) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(hostPath.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    g_openProblem = hostPath + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    *code = ERROR_REGISTRY_IO_FAILED;
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    g_caches[db];
  }
  LONG rc = Exec(db, "PRAGMA journal_mode=WAL");
  if (rc == ERROR_SUCCESS) rc = Exec(db, "PRAGMA synchronous=NORMAL");
  // Checkpoints (each one syncs) come every 8,000 pages of journal rather than every 1,000.
  if (rc == ERROR_SUCCESS) rc = Exec(db, "PRAGMA wal_autocheckpoint=8000");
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
  if (rc != ERROR_SUCCESS) {
    // A planned failure leaves SQLite's own message untouched; say what it was then.
    int err = sqlite3_errcode(db);
    g_openProblem = hostPath + ": " + (err == SQLITE_OK ? "a statement failed" : sqlite3_errmsg(db));
    CloseConnection(db);
    *code = rc;
    return nullptr;
  }
  g_openProblem.clear();
  return db;
}

std::string OpenProblem() { return g_openProblem; }

void CloseConnection(sqlite3* db) {
  if (g_run == db) EndRunLocked();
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
  if (g_run == db) EndRunLocked();
  int logFrames = 0, checkpointed = 0;
  if (HostCallFails(HC_REGISTRY)) return Failed();
  int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_FULL, &logFrames, &checkpointed);
  return rc == SQLITE_OK ? ERROR_SUCCESS : Failed();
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
    if (names) *names += "\\" + s.Text(1);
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

LONG HasChildren(sqlite3* db, int64_t id, bool* any) {
  Statement s(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
  s.Bind(1, id);
  int rc = s.Next();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed();
  *any = rc == SQLITE_ROW;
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
