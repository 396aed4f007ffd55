// SPDX-License-Identifier: MIT
// The registry's database engine, loaded on first use: the SQLite functions the stand-in calls
// are defined here, each passing its call on to the system's library, which the dynamic loader
// brings in (with the maths library it needs) only when the registry is first opened. A
// program's start reads neither from the disk. A call made before the library could be loaded
// fails as SQLite fails for want of memory or a file; the registry's own open asks LoadEngine
// first and reports why.
#include "platform/advapi32/regstore_engine.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/core/hostcalls.h"

// Every function of the engine the stand-in, its tools and its tests call.
#define TIDALIX_ENGINE_FUNCTIONS(X) \
  X(sqlite3_open)                   \
  X(sqlite3_open_v2)                \
  X(sqlite3_close)                  \
  X(sqlite3_close_v2)               \
  X(sqlite3_exec)                   \
  X(sqlite3_free)                   \
  X(sqlite3_prepare_v2)             \
  X(sqlite3_prepare_v3)             \
  X(sqlite3_step)                   \
  X(sqlite3_reset)                  \
  X(sqlite3_finalize)               \
  X(sqlite3_clear_bindings)         \
  X(sqlite3_bind_text)              \
  X(sqlite3_bind_int64)             \
  X(sqlite3_bind_blob)              \
  X(sqlite3_column_int64)           \
  X(sqlite3_column_bytes)           \
  X(sqlite3_column_blob)            \
  X(sqlite3_column_text)            \
  X(sqlite3_column_type)            \
  X(sqlite3_extended_errcode)       \
  X(sqlite3_errmsg)                 \
  X(sqlite3_busy_timeout)           \
  X(sqlite3_last_insert_rowid)      \
  X(sqlite3_changes)                \
  X(sqlite3_db_handle)              \
  X(sqlite3_get_autocommit)         \
  X(sqlite3_wal_checkpoint_v2)      \
  X(sqlite3_wal_autocheckpoint)     \
  X(sqlite3_vfs_find)               \
  X(sqlite3_vfs_register)

namespace {

// One pointer for each name in the list above. Adding a function takes an entry in that list and a
// forwarding definition below; a definition without the entry does not compile, since it has no
// field to call through.
struct Engine {
// The type comes from the declaration in sqlite3.h, so each pointer keeps the header's signature.
// The leading :: names the global function rather than the field being declared.
#define TIDALIX_ENGINE_FIELD(name) decltype(&::name) name = nullptr;
  TIDALIX_ENGINE_FUNCTIONS(TIDALIX_ENGINE_FIELD)
#undef TIDALIX_ENGINE_FIELD
};

// Written once, by the Load that succeeds, and read without the lock afterwards. It holds plain
// pointers and has no destructor to run, so the connection closed at process exit can still call
// through it.
Engine g_engine;
std::atomic<bool> g_loaded{false};
std::mutex g_loading;

// Loads the library and every function once; -1 with the reason when it cannot.
int Load(std::string* why) {
  // The acquire pairs with the release store at the end of Load: a thread that sees true here also
  // sees every pointer in g_engine. This is the path of nearly every forwarded call, so it takes
  // no lock.
  if (g_loaded.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> lock(g_loading);
  // Another thread may have finished loading while this one waited for the mutex. Relaxed is
  // enough here because the mutex already orders the two.
  if (g_loaded.load(std::memory_order_relaxed)) return 0;
  // RTLD_NOW resolves the library's own undefined symbols here, so a broken dependency fails this
  // call and not some later query. After success the handle is deliberately left open: closing it
  // could unmap the code g_engine points to.
  void* library = dlopen(platform::regstore::kEngineLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // Read once into a variable, because dlerror clears its message and a second call would return
    // null.
    const char* error = dlerror();
    if (why) *why = error ? error : std::string(platform::regstore::kEngineLibrary) + ": cannot be loaded";
    return -1;
  }
  // Filled locally and copied to g_engine when complete, so a library lacking a function leaves
  // the shared table untouched.
  Engine engine;
  const char* missing = nullptr;
// The lookup goes through the library's handle, not the program's global scope, where the same
// names are the forwarding functions below and a call would come back to itself. After the first
// miss the rest are skipped, so a library without sqlite3_step is reported as "libsqlite3.so.0 has
// no sqlite3_step".
#define TIDALIX_ENGINE_LOOKUP(name)                                               \
  if (missing == nullptr) {                                                       \
    engine.name = reinterpret_cast<decltype(engine.name)>(dlsym(library, #name)); \
    if (engine.name == nullptr) missing = #name;                                  \
  }
  TIDALIX_ENGINE_FUNCTIONS(TIDALIX_ENGINE_LOOKUP)
#undef TIDALIX_ENGINE_LOOKUP
  if (missing != nullptr) {
    // `missing` points to a string literal of this program, so it stays valid after the library is
    // closed.
    dlclose(library);
    if (why) *why = std::string(platform::regstore::kEngineLibrary) + " has no " + missing;
    return -1;
  }
  g_engine = engine;
  // Must follow the copy into g_engine: a reader that sees true goes straight to the pointers.
  g_loaded.store(true, std::memory_order_release);
  return 0;
}

// Loads on demand, so code that calls sqlite3_open without LoadEngine works too. It bypasses the
// HC_ENGINE host call, and after a failure each further call tries the load again.
bool Ready() { return Load(nullptr) == 0; }

}  // namespace

namespace platform::regstore {

int LoadEngine(std::string* why) {
  // Asked before Load looks at g_loaded, so a planned failure can stop an open even when the
  // engine is already in memory.
  if (HostCallFails(HC_ENGINE)) {
    *why = std::string(kEngineLibrary) + ": " + std::strerror(errno);
    return -1;
  }
  return Load(why);
}

}  // namespace platform::regstore

// The engine's functions. Those that take a connection or a statement can only be reached once
// the library is loaded (nothing else makes either); they still check, and fail as misuse.
extern "C" {

int sqlite3_open(const char* name, sqlite3** db) {
  if (!Ready()) {
    *db = nullptr;
    return SQLITE_CANTOPEN;
  }
  return g_engine.sqlite3_open(name, db);
}
int sqlite3_open_v2(const char* name, sqlite3** db, int flags, const char* vfs) {
  if (!Ready()) {
    *db = nullptr;
    return SQLITE_CANTOPEN;
  }
  return g_engine.sqlite3_open_v2(name, db, flags, vfs);
}
// With no engine there is no connection to release, so closing succeeds, as SQLite itself does for
// a null connection.
int sqlite3_close(sqlite3* db) { return Ready() ? g_engine.sqlite3_close(db) : SQLITE_OK; }
int sqlite3_close_v2(sqlite3* db) { return Ready() ? g_engine.sqlite3_close_v2(db) : SQLITE_OK; }
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* context,
                 char** error) {
  if (!Ready()) {
    // Cleared so that a caller which prints or frees the message does not use a stale pointer.
    if (error) *error = nullptr;
    return SQLITE_MISUSE;
  }
  return g_engine.sqlite3_exec(db, sql, callback, context, error);
}
void sqlite3_free(void* block) {
  if (Ready()) g_engine.sqlite3_free(block);
}
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail) {
  if (!Ready()) {
    *statement = nullptr;
    return SQLITE_MISUSE;
  }
  return g_engine.sqlite3_prepare_v2(db, sql, bytes, statement, tail);
}
int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement,
                       const char** tail) {
  if (!Ready()) {
    *statement = nullptr;
    return SQLITE_MISUSE;
  }
  return g_engine.sqlite3_prepare_v3(db, sql, bytes, flags, statement, tail);
}
// SQLITE_MISUSE is neither SQLITE_ROW nor SQLITE_DONE, so callers such as Done and CheckSchema
// take it as a failure and not as an empty result.
int sqlite3_step(sqlite3_stmt* s) { return Ready() ? g_engine.sqlite3_step(s) : SQLITE_MISUSE; }
int sqlite3_reset(sqlite3_stmt* s) { return Ready() ? g_engine.sqlite3_reset(s) : SQLITE_MISUSE; }
int sqlite3_finalize(sqlite3_stmt* s) { return Ready() ? g_engine.sqlite3_finalize(s) : SQLITE_OK; }
int sqlite3_clear_bindings(sqlite3_stmt* s) { return Ready() ? g_engine.sqlite3_clear_bindings(s) : SQLITE_MISUSE; }
int sqlite3_bind_text(sqlite3_stmt* s, int i, const char* text, int bytes, void (*dispose)(void*)) {
  return Ready() ? g_engine.sqlite3_bind_text(s, i, text, bytes, dispose) : SQLITE_MISUSE;
}
int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 value) {
  return Ready() ? g_engine.sqlite3_bind_int64(s, i, value) : SQLITE_MISUSE;
}
int sqlite3_bind_blob(sqlite3_stmt* s, int i, const void* data, int bytes, void (*dispose)(void*)) {
  return Ready() ? g_engine.sqlite3_bind_blob(s, i, data, bytes, dispose) : SQLITE_MISUSE;
}
// The column readers fall back to what SQLite gives for a NULL column: 0, no bytes, a null pointer
// and the type SQLITE_NULL.
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int i) { return Ready() ? g_engine.sqlite3_column_int64(s, i) : 0; }
int sqlite3_column_bytes(sqlite3_stmt* s, int i) { return Ready() ? g_engine.sqlite3_column_bytes(s, i) : 0; }
const void* sqlite3_column_blob(sqlite3_stmt* s, int i) {
  return Ready() ? g_engine.sqlite3_column_blob(s, i) : nullptr;
}
const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int i) {
  return Ready() ? g_engine.sqlite3_column_text(s, i) : nullptr;
}
int sqlite3_column_type(sqlite3_stmt* s, int i) { return Ready() ? g_engine.sqlite3_column_type(s, i) : SQLITE_NULL; }
// SQLITE_NOMEM is also what OpenFile and CreateFile assume when an open leaves them no connection.
int sqlite3_extended_errcode(sqlite3* db) { return Ready() ? g_engine.sqlite3_extended_errcode(db) : SQLITE_NOMEM; }
const char* sqlite3_errmsg(sqlite3* db) {
  return Ready() ? g_engine.sqlite3_errmsg(db) : "the database engine is not loaded";
}
int sqlite3_busy_timeout(sqlite3* db, int milliseconds) {
  return Ready() ? g_engine.sqlite3_busy_timeout(db, milliseconds) : SQLITE_MISUSE;
}
sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) { return Ready() ? g_engine.sqlite3_last_insert_rowid(db) : 0; }
int sqlite3_changes(sqlite3* db) { return Ready() ? g_engine.sqlite3_changes(db) : 0; }
sqlite3* sqlite3_db_handle(sqlite3_stmt* s) { return Ready() ? g_engine.sqlite3_db_handle(s) : nullptr; }
// 1 means autocommit is on, that is, no transaction is open and there is nothing to roll back.
int sqlite3_get_autocommit(sqlite3* db) { return Ready() ? g_engine.sqlite3_get_autocommit(db) : 1; }
int sqlite3_wal_checkpoint_v2(sqlite3* db, const char* name, int mode, int* logFrames, int* checkpointed) {
  // The fallback leaves both counters as they were; Flush sets its own to 0 beforehand and judges
  // by the result code.
  return Ready() ? g_engine.sqlite3_wal_checkpoint_v2(db, name, mode, logFrames, checkpointed) : SQLITE_MISUSE;
}
int sqlite3_wal_autocheckpoint(sqlite3* db, int pages) {
  return Ready() ? g_engine.sqlite3_wal_autocheckpoint(db, pages) : SQLITE_MISUSE;
}
sqlite3_vfs* sqlite3_vfs_find(const char* name) { return Ready() ? g_engine.sqlite3_vfs_find(name) : nullptr; }
int sqlite3_vfs_register(sqlite3_vfs* vfs, int makeDefault) {
  return Ready() ? g_engine.sqlite3_vfs_register(vfs, makeDefault) : SQLITE_ERROR;
}

}  // extern "C"
