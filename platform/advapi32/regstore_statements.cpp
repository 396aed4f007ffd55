// SPDX-License-Identifier: MIT
// The registry store's statements: each step counted as a registry host call, a failed step's
// SQLite code kept for the Win32 code the call answers, the per-connection cache of prepared
// statements, and transactions.
#include <cerrno>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/advapi32/regstore.h"
#include "platform/advapi32/regstore_internal.h"
#include "platform/core/counters.h"
#include "platform/core/hostcalls.h"
#include "platform/core/invariant.h"

namespace platform::regstore {
namespace {

thread_local int t_lastFailure = SQLITE_OK;

// The cached statements of each open connection, by the address of their SQL text: every
// statement is a string literal of the registry store, so one text has one address for the
// process's life. What holds, checked where the cache is read or updated:
// - a cached statement is handed to one user at a time: `busy` is set while a Statement holds
//   it, and only that Statement clears it;
// - a statement in the cache belongs to the connection it is cached under;
// - a connection's cache goes with the connection: it is made when the connection is set up,
//   none is left from an earlier connection at the same address, and it is dropped, with none
//   of its statements held, when the connection closes.
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  bool busy = false;
};
using StatementCache = std::unordered_map<const char*, CachedStatement>;

// Kept for the process's whole life, never destroyed: the connection is closed at exit by a
// destructor of another file, which may run after this file's objects would be gone.
template <typename T>
union Lasting {
  Lasting() : value() {}
  ~Lasting() {}
  T value;
};
std::mutex g_cacheMutex;
Lasting<std::map<sqlite3*, StatementCache>> g_cachesHolder;
std::map<sqlite3*, StatementCache>& g_caches = g_cachesHolder.value;

}  // namespace

int NoteFailure(int code) {
  t_lastFailure = code;
  return code;
}

int LastFailure() { return t_lastFailure; }

void ClearFailure() { t_lastFailure = SQLITE_OK; }

LONG Failed() { return Win32Code(t_lastFailure); }

LONG Exec(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  int rc;
  while ((rc = s.Next()) == SQLITE_ROW) {}
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Failed();
}

void AttachStatementCache(sqlite3* db) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  TIDALIX_ASSERT(g_caches.find(db) == g_caches.end());
  g_caches[db];
}

void DropStatementCache(sqlite3* db) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  auto cache = g_caches.find(db);
  if (cache != g_caches.end()) {
    for (auto& [sql, c] : cache->second) {
      TIDALIX_ASSERT(!c.busy);
      TIDALIX_ASSERT(sqlite3_db_handle(c.stmt) == db);
      sqlite3_finalize(c.stmt);
    }
    g_caches.erase(cache);
  }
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

Statement::Statement(sqlite3* db, const char* sql) {
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto cache = g_caches.find(db);
    if (cache != g_caches.end()) {
      auto it = cache->second.find(sql);
      if (it != cache->second.end() && !it->second.busy) {
        TIDALIX_ASSERT(sqlite3_db_handle(it->second.stmt) == db);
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
  TIDALIX_ASSERT(*busy_);
  *busy_ = false;
}

Statement& Statement::Bind(int index, int64_t value) {
  if (stmt_) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::BindText(int index, std::string_view text) {
  if (stmt_)
    sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
  // A null pointer would bind SQL NULL; an empty blob needs a real one.
  if (stmt_)
    sqlite3_bind_blob(stmt_, index, bytes.data() ? bytes.data() : "", static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

// A statement that could not be prepared answers why, as its step would have.
int Statement::Next() { return stmt_ ? Step(stmt_) : t_lastFailure == SQLITE_OK ? SQLITE_ERROR : t_lastFailure; }

int Statement::StepUncounted() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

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

}  // namespace platform::regstore
