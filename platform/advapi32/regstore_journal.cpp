// SPDX-License-Identifier: MIT
// The registry's journal writes, gathered: a thin layer over SQLite's own file layer (the host's
// default one) that hands the frames of one commit to the host as a single write. SQLite writes
// each frame of the WAL journal as two writes, its 24-byte header and then its page; a registry
// call commits a few pages, so its writes were most of what a write call cost the host.
//
// What the layer keeps back is only ever a run of contiguous writes to the journal that no reader
// can need yet. A journal's frames become visible to other connections when the writer publishes
// the new end of the journal in the shared index, which it does only after the frame that commits
// the transaction (a frame whose header carries the database's size after the commit; zero in any
// other frame) has been written. So the run is written out, and its outcome returned, by the write
// of that commit frame's page: a call never publishes a frame the host has not got, and a failed
// write fails the commit, as before. Any other operation on the journal (a read, a sync, its size,
// a truncation, closing it) and any write that does not continue the run write the run out first.
// A run is written out too before it would grow past 64 KB, so a large transaction holds no more.
// Files other than the journal pass straight through. Each write-out is an HC_JOURNAL host call
// (platform/core/hostcalls.h).
#include <sqlite3.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <string>

#include "platform/advapi32/regstore_internal.h"
#include "platform/core/hostcalls.h"

namespace platform::regstore {
namespace {

constexpr int kFrameHeader = 24;  // a WAL frame's header, before its page
// The longest run kept back. The host layer writes less than 128 KB in one go; a run never
// grows past this unless one write of SQLite's is longer.
constexpr size_t kMostHeld = 64 * 1024;

struct GatheringFile {
  sqlite3_file base;  // first: what SQLite holds
  sqlite3_io_methods methods;
  sqlite3_file* real;  // the host layer's file, in the same allocation after this
  bool journal;
  std::string held;  // the run kept back, starting at heldAt
  sqlite3_int64 heldAt;
  bool commitHeaderHeld;  // the run ends with the header of a commit frame
};

GatheringFile* Of(sqlite3_file* f) { return reinterpret_cast<GatheringFile*>(f); }

sqlite3_vfs* g_host = nullptr;

// Writes the run out; the run is gone whatever the outcome. Each write-out is a host call of its
// own kind, so a test can fail it as the host fails a write (ENOSPC: a full disk).
int WriteOut(GatheringFile* f) {
  if (f->held.empty()) return SQLITE_OK;
  if (HostCallFails(HC_JOURNAL)) {
    f->held.clear();
    f->commitHeaderHeld = false;
    return errno == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  }
  int rc = f->real->pMethods->xWrite(f->real, f->held.data(), static_cast<int>(f->held.size()), f->heldAt);
  f->held.clear();
  f->commitHeaderHeld = false;
  return rc;
}

int Close(sqlite3_file* file) {
  GatheringFile* f = Of(file);
  int written = WriteOut(f);
  int rc = f->real->pMethods->xClose(f->real);
  f->~GatheringFile();
  return written != SQLITE_OK ? written : rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  GatheringFile* f = Of(file);
  if (int rc = WriteOut(f)) return rc;
  return f->real->pMethods->xRead(f->real, buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  GatheringFile* f = Of(file);
  if (!f->journal) return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
  // Known before a run is written out below, which forgets it.
  bool completesCommit = f->commitHeaderHeld;
  if (!f->held.empty() && (offset != f->heldAt + static_cast<sqlite3_int64>(f->held.size()) ||
                           f->held.size() + static_cast<size_t>(amount) > kMostHeld))
    if (int rc = WriteOut(f)) return rc;
  if (f->held.empty()) f->heldAt = offset;
  f->held.append(static_cast<const char*>(buffer), static_cast<size_t>(amount));
  // A frame header holds the page number, then the database's size after a commit (big-endian).
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  f->commitHeaderHeld = amount == kFrameHeader && (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
  if (completesCommit) return WriteOut(f);
  return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  GatheringFile* f = Of(file);
  if (int rc = WriteOut(f)) return rc;
  return f->real->pMethods->xTruncate(f->real, size);
}

int Sync(sqlite3_file* file, int flags) {
  GatheringFile* f = Of(file);
  if (int rc = WriteOut(f)) return rc;
  return f->real->pMethods->xSync(f->real, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  GatheringFile* f = Of(file);
  if (int rc = WriteOut(f)) return rc;
  return f->real->pMethods->xFileSize(f->real, size);
}

int Lock(sqlite3_file* file, int level) { return Of(file)->real->pMethods->xLock(Of(file)->real, level); }
int Unlock(sqlite3_file* file, int level) { return Of(file)->real->pMethods->xUnlock(Of(file)->real, level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Of(file)->real->pMethods->xCheckReservedLock(Of(file)->real, out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  GatheringFile* f = Of(file);
  if (int rc = WriteOut(f)) return rc;
  return f->real->pMethods->xFileControl(f->real, op, arg);
}

int SectorSize(sqlite3_file* file) { return Of(file)->real->pMethods->xSectorSize(Of(file)->real); }
int DeviceCharacteristics(sqlite3_file* file) {
  return Of(file)->real->pMethods->xDeviceCharacteristics(Of(file)->real);
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Of(file)->real->pMethods->xShmMap(Of(file)->real, region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Of(file)->real->pMethods->xShmLock(Of(file)->real, offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { Of(file)->real->pMethods->xShmBarrier(Of(file)->real); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return Of(file)->real->pMethods->xShmUnmap(Of(file)->real, deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return Of(file)->real->pMethods->xFetch(Of(file)->real, offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return Of(file)->real->pMethods->xUnfetch(Of(file)->real, offset, page);
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  GatheringFile* f = new (file) GatheringFile{};
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(GatheringFile));
  f->journal = (flags & SQLITE_OPEN_WAL) != 0;
  int rc = g_host->xOpen(g_host, name, f->real, flags, outFlags);
  const sqlite3_io_methods* real = f->real->pMethods;
  if (real == nullptr) {
    f->~GatheringFile();
    return rc;
  }
  // The same methods as the host's file, each passed on; those it lacks stay missing.
  f->methods = {real->iVersion,
                Close,
                Read,
                Write,
                Truncate,
                Sync,
                FileSize,
                Lock,
                Unlock,
                CheckReservedLock,
                FileControl,
                SectorSize,
                DeviceCharacteristics,
                real->iVersion >= 2 && real->xShmMap ? ShmMap : nullptr,
                real->iVersion >= 2 && real->xShmLock ? ShmLock : nullptr,
                real->iVersion >= 2 && real->xShmBarrier ? ShmBarrier : nullptr,
                real->iVersion >= 2 && real->xShmUnmap ? ShmUnmap : nullptr,
                real->iVersion >= 3 && real->xFetch ? Fetch : nullptr,
                real->iVersion >= 3 && real->xUnfetch ? Unfetch : nullptr};
  f->base.pMethods = &f->methods;
  return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_host->xDelete(g_host, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_host->xAccess(g_host, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_host->xFullPathname(g_host, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_host->xDlOpen(g_host, name); }
void DlError(sqlite3_vfs*, int size, char* out) { g_host->xDlError(g_host, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return g_host->xDlSym(g_host, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { g_host->xDlClose(g_host, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return g_host->xRandomness(g_host, size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return g_host->xSleep(g_host, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_host->xCurrentTime(g_host, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return g_host->xGetLastError(g_host, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_host->xCurrentTimeInt64(g_host, out); }

sqlite3_vfs g_gathering;

}  // namespace

const char* JournalLayer() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    g_host = sqlite3_vfs_find(nullptr);
    // The time and file layer functions of version 2 are needed; the host's default one has them.
    if (g_host == nullptr || g_host->iVersion < 2 || g_host->xCurrentTimeInt64 == nullptr) return;
    g_gathering = {2,
                   static_cast<int>(sizeof(GatheringFile)) + g_host->szOsFile,
                   g_host->mxPathname,
                   nullptr,
                   "tidalix-journal",
                   nullptr,
                   Open,
                   Delete,
                   Access,
                   FullPathname,
                   DlOpen,
                   DlError,
                   DlSym,
                   DlClose,
                   Randomness,
                   Sleep,
                   CurrentTime,
                   GetLastError,
                   CurrentTimeInt64,
                   nullptr,
                   nullptr,
                   nullptr};
    ok = sqlite3_vfs_register(&g_gathering, 0) == SQLITE_OK;
  });
  return ok ? "tidalix-journal" : nullptr;
}

}  // namespace platform::regstore
