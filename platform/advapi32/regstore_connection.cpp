// SPDX-License-Identifier: MIT
// The registry store's connection: opening an existing registry.db (read-only or immutable when
// the machine cannot be written), making a new one with the schema and hive rows, the busy wait,
// closing and flushing, and the process's current connection across machine changes and forks.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/advapi32/regstore.h"
#include "platform/advapi32/regstore_engine.h"
#include "platform/advapi32/regstore_internal.h"
#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"

namespace platform::regstore {
namespace {

// How long a statement waits for another process's lock before the call fails as busy.
constexpr int kBusyTimeoutMs = 15000;
std::atomic<int> g_busyTimeoutMs{kBusyTimeoutMs};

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

void SetBusyTimeoutForTests(int milliseconds) {
  g_busyTimeoutMs = milliseconds;
  std::lock_guard<std::mutex> lock(RegistryLock());
  if (g_current.db) sqlite3_busy_timeout(g_current.db, milliseconds);
}

namespace {

// The connection's settings: the busy wait, and for a writable one the WAL journal, synced
// only at checkpoints, and cut back to nothing each time it starts again after a checkpoint
// folded all of it in. A journal left at the size of its largest burst would have each later
// commit write into old blocks of the file, which, once out of the host's cache, must be read
// back from the disk before a frame can be written over part of them.
LONG Configure(sqlite3* db, bool writable) {
  sqlite3_busy_timeout(db, g_busyTimeoutMs);
  AttachStatementCache(db);
  if (!writable) return ERROR_SUCCESS;
  LONG rc = Exec(db, "PRAGMA journal_mode=WAL");
  if (rc == ERROR_SUCCESS) rc = Exec(db, "PRAGMA synchronous=NORMAL");
  if (rc == ERROR_SUCCESS) rc = Exec(db, "PRAGMA journal_size_limit=0");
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
    if (errno == ENOENT) return OpenFailed(nullptr, hostPath, ERROR_REGISTRY_CORRUPT, "the registry is missing", code);
    return OpenFailed(nullptr, hostPath, ERROR_REGISTRY_IO_FAILED,
                      std::string("cannot be read (") + std::strerror(errno) + ")", code);
  }
  if (!S_ISREG(st.st_mode))
    return OpenFailed(nullptr, hostPath, ERROR_REGISTRY_CORRUPT, "the registry is damaged: not a regular file", code);
  if (st.st_size == 0)
    return OpenFailed(nullptr, hostPath, ERROR_REGISTRY_CORRUPT, "the registry is damaged: the file is empty", code);
  if (std::string why; LoadEngine(&why) != 0)
    return OpenFailed(nullptr, hostPath, ERROR_REGISTRY_IO_FAILED, "the database engine cannot be loaded (" + why + ")",
                      code);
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
    if (sqlite3_open_v2(name.c_str(), &db, openFlags, JournalLayer()) != SQLITE_OK) {
      int err = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
      if (!writable && attempt == 0) {
        sqlite3_close_v2(db);
        continue;
      }
      sqlite3_close_v2(db);
      return OpenFailed(nullptr, hostPath, Win32Code(err), Words(Win32Code(err)), code);
    }
    ClearFailure();
    LONG rc = Configure(db, writable);
    if (rc == ERROR_SUCCESS) rc = CheckSchema(db);
    if (rc != ERROR_SUCCESS && !writable && attempt == 0 && (LastFailure() & 0xff) == SQLITE_CANTOPEN) {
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
  int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
  struct stat st;
  if (lstat(hostPath.c_str(), &st) == 0)
    return OpenFailed(nullptr, hostPath, ERROR_ALREADY_EXISTS, "a registry is there already", code);
  if (std::string why; LoadEngine(&why) != 0)
    return OpenFailed(nullptr, hostPath, ERROR_REGISTRY_IO_FAILED, "the database engine cannot be loaded (" + why + ")",
                      code);
  if (sqlite3_open_v2(hostPath.c_str(), &db, flags, JournalLayer()) != SQLITE_OK) {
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
  DropStatementCache(db);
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

}  // namespace platform::regstore
