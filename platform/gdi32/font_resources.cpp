// SPDX-License-Identifier: MIT
// Font resources: AddFontResourceA, RemoveFontResourceA and the machine-wide table of loaded
// fonts behind them. Only a file that holds a font is added (font_file.h). The table lives in MACHINE/fonts.loaded, one
// loaded font per line (its host path relative to the machine folder; a font added twice has two lines), so every
// process of the machine sees the same fonts until the machine's next restart. Changes are made under an exclusive lock
// on MACHINE/fonts.lock and land by an atomic rename; an empty table is no file at all, and each write bumps the
// machine's kFontTable counter, so the in-use check that every file deletion makes costs no system call while no font
// is loaded.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/counters.h"
#include "platform/core/hostcalls.h"
#include "platform/core/inuse.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/gdi32/font_file.h"
#include "platform/core/oplog.h"
#include "windows.h"

namespace platform {
namespace {

std::string TablePath(const MachineConfig& m) { return m.root + "/fonts.loaded"; }

// Holds the machine's font-table lock for as long as it lives.
class TableLock {
 public:
  explicit TableLock(const MachineConfig& m) {
    fd_ = HostOpenAt(AT_FDCWD, (m.root + "/fonts.lock").c_str(), O_RDWR | O_CREAT, 0644);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~TableLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Reads the table; false when it exists but cannot be read.
bool ReadTable(const std::string& path, std::vector<std::string>* entries) {
  entries->clear();
  int fd = HostOpenAt(AT_FDCWD, path.c_str(), O_RDONLY);
  if (fd < 0) return errno == ENOENT;
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = HostRead(fd, buffer, sizeof buffer);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) entries->push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// Replaces the table with `entries` (removes it when there are none).
bool WriteTable(const std::string& path, const std::vector<std::string>& entries) {
  // Every process that saw no table before this write looks again after it.
  struct Bump {
    ~Bump() { BumpCounter(kFontTable); }
  } bump;
  if (entries.empty()) return HostUnlinkAt(AT_FDCWD, path.c_str()) == 0 || errno == ENOENT;
  std::string text;
  for (const std::string& e : entries) text += e + "\n";
  std::string temp = path + ".new." + std::to_string(::getpid());
  int fd = HostOpenAt(AT_FDCWD, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = HostWrite(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      HostUnlinkAt(AT_FDCWD, temp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (HostRenameAt(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str()) != 0) {
    HostUnlinkAt(AT_FDCWD, temp.c_str());
    return false;
  }
  return true;
}

// The table entry of a font file: the resolved host path relative to the machine folder, or ""
// when `file` names no existing file of the machine.
std::string EntryFor(const MachineConfig& m, const char* file, DWORD* error) {
  ResolvedPath resolved;
  *error = file == nullptr ? ERROR_INVALID_PARAMETER : ResolvePath(file, &resolved);
  if (*error != 0) return "";
  if (!resolved.exists || resolved.isDirectory || resolved.isLink) {
    *error = ERROR_FILE_NOT_FOUND;
    return "";
  }
  const std::string prefix = m.root + "/";
  if (resolved.host.compare(0, prefix.size(), prefix) != 0 || resolved.host.find('\n') != std::string::npos) {
    *error = ERROR_FILE_NOT_FOUND;
    return "";
  }
  return resolved.host.substr(prefix.size());
}

// Whether the file of a table entry holds a font (font_file.h); one that cannot be read holds none.
bool EntryHoldsFont(const MachineConfig& m, const std::string& entry) {
  int fd = HostOpenAt(AT_FDCWD, (m.root + "/" + entry).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool font = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && HoldsFont(fd, static_cast<uint64_t>(st.st_size));
  ::close(fd);
  return font;
}

// What IsFontLoaded last read, kept while the table file stays the same.
struct Cache {
  std::mutex lock;
  std::string path;
  bool valid = false;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec mtime {};
  struct timespec ctime {};
  std::vector<std::string> entries;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // lives for the whole process
  return *cache;
}

bool Same(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The Fonts key of the running platform.
const char* FontsKey(const MachineConfig& m) {
  return m.nt ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
              : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
}

// The font files the Fonts key lists, as Windows paths: a file name is taken in the Fonts
// folder, a path with a drive or a leading backslash as it stands.
std::vector<std::string> RegisteredFonts(const MachineConfig& m) {
  std::vector<std::string> files;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, FontsKey(m), 0, KEY_READ, &key) != ERROR_SUCCESS) return files;
  for (DWORD index = 0;; ++index) {
    char name[MAX_PATH];
    BYTE data[MAX_PATH + 1];
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
    LONG result = RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize);
    if (result == ERROR_MORE_DATA) continue;  // a value too long to name a file of the machine
    if (result != ERROR_SUCCESS) break;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || dataSize == 0) continue;
    data[dataSize] = 0;
    std::string file(reinterpret_cast<const char*>(data));
    if (file.empty()) continue;
    bool absolute = (file.size() >= 2 && file[1] == ':') || file[0] == '\\' || file[0] == '/';
    files.push_back(absolute ? file : m.windows + "\\Fonts\\" + file);
  }
  RegCloseKey(key);
  return files;
}

// The font table's count of writes when this thread last found no table (no font loaded).
constinit thread_local CounterStamp t_noTable;

// IsFontLoaded past its first test.
[[gnu::noinline]] bool LookInTable(const std::string& hostPath) {
  CounterStamp seen = StampCounter(kFontTable);  // before the look
  const MachineConfig* m = CurrentMachine();
  if (m == nullptr) return false;
  const std::string path = TablePath(*m);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {  // no table: no font is loaded
    if (errno == ENOENT) t_noTable = seen;
    return false;
  }
  const std::string prefix = m->root + "/";
  if (hostPath.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string entry = hostPath.substr(prefix.size());

  Cache& c = TheCache();
  std::lock_guard guard(c.lock);
  if (!c.valid || c.path != path || c.inode != st.st_ino || c.size != st.st_size || !Same(c.mtime, st.st_mtim) ||
      !Same(c.ctime, st.st_ctim)) {
    std::vector<std::string> entries;
    if (!ReadTable(path, &entries)) return false;
    c.entries = std::move(entries);
    c.path = path;
    c.inode = st.st_ino;
    c.size = st.st_size;
    c.mtime = st.st_mtim;
    c.ctime = st.st_ctim;
    c.valid = true;
  }
  return std::find(c.entries.begin(), c.entries.end(), entry) != c.entries.end();
}

}  // namespace

bool IsFontLoaded(const std::string& hostPath) {
  // No table the last time this thread looked, and no write of it since.
  if (Unchanged(t_noTable, StampCounter(kFontTable))) return false;
  return LookInTable(hostPath);
}

void ReloadFontsAtRestart() {
  const MachineConfig* m = CurrentMachine();
  if (m == nullptr) return;
  std::vector<std::string> entries;
  for (const std::string& file : RegisteredFonts(*m)) {
    DWORD error = 0;
    std::string entry = EntryFor(*m, file.c_str(), &error);
    if (!entry.empty() && EntryHoldsFont(*m, entry)) entries.push_back(entry);
  }
  TableLock lock(*m);
  if (!lock.held()) return;
  WriteTable(TablePath(*m), entries);
}

}  // namespace platform

extern "C" int WINAPI AddFontResourceA(LPCSTR file) {
  const platform::MachineConfig* m = platform::CurrentMachine();
  if (m == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  DWORD error = 0;
  std::string entry = platform::EntryFor(*m, file, &error);
  if (entry.empty()) {
    SetLastError(error);
    return 0;
  }
  // A file that holds no font adds nothing; the platform gives no error code for it.
  if (!platform::EntryHoldsFont(*m, entry)) return 0;
  platform::TableLock lock(*m);
  std::vector<std::string> entries;
  if (!lock.held() || !platform::ReadTable(platform::TablePath(*m), &entries)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  entries.push_back(entry);
  if (!platform::WriteTable(platform::TablePath(*m), entries)) {
    SetLastError(ERROR_WRITE_FAULT);
    return 0;
  }
  return 1;  // one font resource per file
}

static BOOL RemoveFontResourceNow(LPCSTR file) {
  const platform::MachineConfig* m = platform::CurrentMachine();
  if (m == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  DWORD error = 0;
  std::string entry = platform::EntryFor(*m, file, &error);
  if (entry.empty()) {
    SetLastError(error);
    return FALSE;
  }
  platform::TableLock lock(*m);
  std::vector<std::string> entries;
  if (!lock.held() || !platform::ReadTable(platform::TablePath(*m), &entries)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto it = std::find(entries.begin(), entries.end(), entry);
  if (it == entries.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;  // not loaded
  }
  entries.erase(it);
  if (!platform::WriteTable(platform::TablePath(*m), entries)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

// A font a program of the machine unloads goes into the machine's log (oplog.h).
extern "C" BOOL WINAPI RemoveFontResourceA(LPCSTR file) {
  BOOL ok = RemoveFontResourceNow(file);
  platform::LogFileOperation("file", "unload font", file, ok ? 0 : GetLastError());
  return ok;
}
