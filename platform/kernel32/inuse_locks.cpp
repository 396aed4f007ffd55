// SPDX-License-Identifier: MIT
// In-use marks: OFD locks on marker bytes of the file, and a machine-wide hint file.
#include "platform/kernel32/inuse_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/core/counters.h"
#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/kernel32/attributes.h"
#include "platform/kernel32/errno_map.h"

namespace platform {
namespace {

// Marker bytes, far beyond the end of any file the machine holds.
constexpr off_t kMarkBase = off_t{1} << 60;
enum Mark : off_t {
  kHoldsRead = 0,
  kHoldsWrite = 1,
  kDeniesRead = 2,
  kDeniesWrite = 3,
  kDeniesDelete = 4,
  kRunning = 5,
};
constexpr off_t kHintSlots = off_t{1} << 20;

// A lock of type `type` (F_RDLCK, F_WRLCK) on the one byte at `where`.
struct flock ByteLock(short type, off_t where) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = where;
  l.l_len = 1;
  return l;
}

// A mark is a shared lock on its byte, so any number of opens can hold the same mark.
bool SetMark(int fd, off_t where) {
  struct flock l = ByteLock(F_RDLCK, where);
  return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether another open holds a mark on the byte (our own open's marks never conflict).
bool MarkHeldElsewhere(int fd, off_t where) {
  struct flock l = ByteLock(F_WRLCK, where);
  if (fcntl(fd, F_OFD_GETLK, &l) != 0) return false;
  return l.l_type != F_UNLCK;
}

bool Held(int fd, Mark m) { return MarkHeldElsewhere(fd, kMarkBase + m); }
bool Take(int fd, Mark m) { return SetMark(fd, kMarkBase + m); }

off_t HintSlot(dev_t dev, ino_t ino) {
  unsigned long long h =
      static_cast<unsigned long long>(ino) * 0x9E3779B97F4A7C15ull ^ static_cast<unsigned long long>(dev);
  return static_cast<off_t>((h >> 20) % static_cast<unsigned long long>(kHintSlots));
}

std::string HintPath() {
  const MachineConfig* m = CurrentMachine();
  return m ? m->root + "/inuse.lock" : "";
}

// A fresh descriptor of the hint file (each holder needs its own open), or -1. `counted`: through
// the host-call table, as for a program's own open of a file; the marks of the running program
// and the process's query descriptor are taken without it, so that a test's planned failure
// never meets the start of a program.
int OpenHint(bool counted) {
  std::string p = HintPath();
  if (p.empty()) return -1;
  if (counted) return HostOpenAt(AT_FDCWD, p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
  return ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// The process's descriptor for asking the hint file; it never holds a lock itself.
int QueryHint() {
  static std::mutex mutex;
  static std::string root;
  static int fd = -1;
  std::lock_guard<std::mutex> lock(mutex);
  const MachineConfig* m = CurrentMachine();
  std::string now = m ? m->root : "";
  if (now != root || fd < 0) {
    if (fd >= 0) ::close(fd);
    root = now;
    fd = OpenHint(false);
  }
  return fd;
}

// The hints this process holds: the slot of each hint descriptor, and how many it holds per slot.
struct OwnHints {
  std::mutex lock;
  std::map<int, off_t> slotOf;
  std::map<off_t, int> held;
};
OwnHints& Own() {
  static OwnHints* own = new OwnHints;  // lives for the whole process, as the running mark does
  return *own;
}

// Counts the changes of this process's hints (each taken and each let go), under Own().lock.
std::atomic<uint64_t> g_ownChanges{0};

void AddOwn(int hintFd, off_t slot) {
  OwnHints& o = Own();
  std::lock_guard<std::mutex> guard(o.lock);
  o.slotOf[hintFd] = slot;
  ++o.held[slot];
  g_ownChanges.fetch_add(1, std::memory_order_release);
}

// What a thread found when no other process held a hint outside the slots of this process's own
// hints: it stays true while no hint is taken on the machine and this process's hints stay as
// they were, for a file of any other slot. A lock another process holds on one of those slots is
// seen only by looking at that slot, so a slot this process lets go of is looked at again.
struct ClearAnswer {
  static constexpr size_t kMaxSlots = 8;
  CounterStamp hints;           // kHintsTaken before the look
  uint64_t own = ~uint64_t{0};  // g_ownChanges at the look
  size_t slotCount = 0;
  off_t slots[kMaxSlots] = {};
};
constinit thread_local ClearAnswer t_clear;

bool ClearFor(off_t slot, const CounterStamp& now) {
  const ClearAnswer& c = t_clear;
  if (!Unchanged(c.hints, now) || c.own != g_ownChanges.load(std::memory_order_acquire)) return false;
  for (size_t i = 0; i < c.slotCount; ++i)
    if (c.slots[i] == slot) return false;
  return true;
}

bool OwnSlot(off_t slot) {
  OwnHints& o = Own();
  std::lock_guard<std::mutex> guard(o.lock);
  return o.held.count(slot) != 0;
}

// Whether another process holds a hint anywhere in the file: one query per stretch between the
// slots this process holds (a lock on one of those slots only matters for files of that slot,
// which are looked at one by one). When none does, `clear` receives this process's slots.
bool ForeignHintHeld(int q, ClearAnswer* clear) {
  OwnHints& o = Own();
  std::lock_guard<std::mutex> guard(o.lock);
  clear->own = g_ownChanges.load(std::memory_order_relaxed);
  clear->slotCount = 0;
  if (o.held.size() > ClearAnswer::kMaxSlots) clear->own = ~uint64_t{0};  // too many to keep
  else
    for (const auto& held : o.held) clear->slots[clear->slotCount++] = held.first;
  off_t from = 0;
  auto stretchHeld = [q](off_t start, off_t end) {
    if (end <= start) return false;
    struct flock l = ByteLock(F_WRLCK, start);
    l.l_len = end - start;
    if (fcntl(q, F_OFD_GETLK, &l) != 0) return true;  // cannot tell: assume one is
    return l.l_type != F_UNLCK;
  };
  for (const auto& [slot, count] : o.held) {
    if (stretchHeld(from, slot)) return true;
    from = slot + 1;
  }
  return stretchHeld(from, kHintSlots);
}

// Takes the hint of the open `fd` (`counted`: see OpenHint). An error when it could not be taken
// although the machine has a hint file: then another process would take the file for free, and
// the open must fail. A hint file that nobody may write is used by nobody, so its absence costs
// nothing.
DWORD TakeHint(int fd, int* hintFd, bool counted) {
  struct stat st;
  if ((counted ? HostFStat(fd, &st) : fstat(fd, &st)) != 0) return Win32ErrorFromErrno(errno);
  int h = OpenHint(counted);
  if (h < 0) return errno == EACCES || errno == EROFS || errno == EPERM ? 0 : Win32ErrorFromErrno(errno);
  off_t slot = HintSlot(st.st_dev, st.st_ino);
  if (!SetMark(h, slot)) {
    ::close(h);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  AddOwn(h, slot);
  BumpCounter(kHintsTaken);  // after the lock: whoever reads the old count looked before it
  *hintFd = h;
  return 0;
}

// Serializes the check-then-mark step among all opens of one file.
class Guard {
 public:
  explicit Guard(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
  }
  ~Guard() { flock(fd_, LOCK_UN); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  int fd_;
};

// Whether another open holds the file for reading or writing.
bool HeldOpen(int fd) { return Held(fd, kHoldsRead) || Held(fd, kHoldsWrite); }

// Marks the file `fd` delete-pending when another open still holds it (*pending set): under the
// file's guard, so that the last open, closing, either sees the mark or is seen. A file already
// pending cannot be deleted again; a host file system that keeps no mark deletes it at once.
DWORD MarkPending(int fd, bool* pending) {
  Guard guard(fd);
  DWORD stored = ReadStoredAttributesOf(fd, false);
  if (stored & kDeletePending) return ERROR_ACCESS_DENIED;
  if (!HeldOpen(fd)) return 0;
  if (DWORD e = WriteStoredAttributes(fd, stored | kDeletePending, false)) return e;
  *pending = (ReadStoredAttributesOf(fd, false) & kDeletePending) != 0;
  return 0;
}

}  // namespace

DWORD TakeShareMarks(int fd, DWORD access, DWORD share, int* hintFd) {
  *hintFd = -1;
  bool read = access & (GENERIC_READ | GENERIC_ALL);
  bool write = access & (GENERIC_WRITE | GENERIC_ALL);
  if (!read && !write) return 0;  // an open for no data access takes no part in sharing
  Guard guard(fd);
  if ((read && Held(fd, kDeniesRead)) || (write && Held(fd, kDeniesWrite)) ||
      (!(share & FILE_SHARE_READ) && Held(fd, kHoldsRead)) || (!(share & FILE_SHARE_WRITE) && Held(fd, kHoldsWrite)))
    return ERROR_SHARING_VIOLATION;
  bool ok = true;
  if (read) ok &= Take(fd, kHoldsRead);
  if (write) ok &= Take(fd, kHoldsWrite);
  if (!(share & FILE_SHARE_READ)) ok &= Take(fd, kDeniesRead);
  if (!(share & FILE_SHARE_WRITE)) ok &= Take(fd, kDeniesWrite);
  if (!(share & FILE_SHARE_DELETE)) ok &= Take(fd, kDeniesDelete);
  // Every open takes a hint: one that shares deletion still makes a deletion delete-pending.
  DWORD hint = TakeHint(fd, hintFd, true);
  // A mark that cannot be taken (no lock records or descriptors left) would let a later open or
  // a deletion break the rules.
  if (!ok) return ERROR_TOO_MANY_OPEN_FILES;
  return hint;
}

void TakeRunningMark(int fd) {
  Guard guard(fd);
  Take(fd, kRunning);
  Take(fd, kHoldsRead);
  Take(fd, kDeniesWrite);
  Take(fd, kDeniesDelete);
  int hint = -1;
  (void)TakeHint(fd, &hint, false);  // kept open for the life of the process, like `fd`
}

void ReleaseHint(int hintFd) {
  if (hintFd < 0) return;
  {
    OwnHints& o = Own();
    std::lock_guard<std::mutex> guard(o.lock);
    auto it = o.slotOf.find(hintFd);
    if (it != o.slotOf.end()) {
      auto held = o.held.find(it->second);
      if (held != o.held.end() && --held->second == 0) o.held.erase(held);
      o.slotOf.erase(it);
      g_ownChanges.fetch_add(1, std::memory_order_release);
    }
  }
  ::close(hintFd);
}

bool TakeImageMark(int fd) {
  Guard guard(fd);
  return Take(fd, kRunning);
}

namespace {

// DeleteBlockedBy past its first test.
[[gnu::noinline]] DWORD LookAtHints(int dirfd, const std::string& leaf, dev_t dev, ino_t ino, bool* pending) {
  off_t slot = HintSlot(dev, ino);
  CounterStamp seen = StampCounter(kHintsTaken);  // before the look
  int q = QueryHint();
  if (q >= 0 && !OwnSlot(slot)) {
    ClearAnswer clear;
    if (!ForeignHintHeld(q, &clear)) {
      clear.hints = seen;
      t_clear = clear;
      return 0;
    }
  }
  if (q >= 0 && !MarkHeldElsewhere(q, slot)) return 0;
  // Another process holds a hint in the file's slot: only the file's own marks tell whether it
  // is that file, so a look that fails for any other reason than the right to read leaves the
  // deletion undone.
  int fd = HostOpenAt(dirfd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == EACCES) return 0;  // a file nobody can open is held open by nobody through the stand-in
    return Win32ErrorFromErrno(errno);
  }
  DWORD result = 0;
  struct stat st;
  if (HostFStat(fd, &st) != 0) result = Win32ErrorFromErrno(errno);
  else if (st.st_dev == dev && st.st_ino == ino && S_ISREG(st.st_mode)) {
    if (Held(fd, kRunning)) result = ERROR_ACCESS_DENIED;
    else if (Held(fd, kDeniesDelete)) result = ERROR_SHARING_VIOLATION;
    else if (pending) result = MarkPending(fd, pending);
  }
  ::close(fd);
  return result;
}

}  // namespace

DWORD DeleteBlockedBy(int dirfd, const std::string& leaf, dev_t dev, ino_t ino, bool* pending) {
  if (pending) *pending = false;
  off_t slot = HintSlot(dev, ino);
  // No other process held a hint when this thread last looked, and nothing changed since.
  if (ClearFor(slot, StampCounter(kHintsTaken))) return 0;
  return LookAtHints(dirfd, leaf, dev, ino, pending);
}

void CloseSharingDeletion(int fd, const std::string& hostPath) {
  Guard guard(fd);
  // This open's marks go first, so that the open closing after it finds none of them.
  struct flock l = ByteLock(F_UNLCK, kMarkBase);
  l.l_len = 0;  // to the end of every offset
  fcntl(fd, F_OFD_SETLK, &l);
  if (!(ReadStoredAttributesOf(fd, false) & kDeletePending) || HeldOpen(fd)) return;
  struct stat mine, named;
  if (HostFStat(fd, &mine) == 0 && HostLstat(hostPath.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
      mine.st_ino == named.st_ino)
    HostUnlinkAt(AT_FDCWD, hostPath.c_str());
}

bool FinishPendingDeletions(int dirfd) {
  int d = HostOpenAt(dirfd, ".", O_RDONLY | O_DIRECTORY);
  if (d < 0) return false;
  DIR* folder = ::fdopendir(d);
  if (folder == nullptr) {
    ::close(d);
    return false;
  }
  bool finished = false, onlyPending = true;
  while (onlyPending) {
    errno = 0;
    struct dirent* e = HostReadDir(folder);
    if (e == nullptr) {
      if (errno != 0) onlyPending = false;  // a folder not read to its end may hold more
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    int fd = HostOpenAt(d, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    onlyPending = fd >= 0 && HostFStat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  (ReadStoredAttributesOf(fd, false) & kDeletePending) && FinishPendingDeletion(fd, d, name);
    finished |= onlyPending;
    if (fd >= 0) ::close(fd);
  }
  ::closedir(folder);
  return finished && onlyPending;
}

bool FinishPendingDeletion(int fd, int dirfd, const std::string& leaf) {
  Guard guard(fd);
  if (HeldOpen(fd)) return false;
  struct stat mine, named;
  if (HostFStat(fd, &mine) != 0) return false;
  if (HostFStatAt(dirfd, leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || mine.st_dev != named.st_dev ||
      mine.st_ino != named.st_ino)
    return true;  // the name is gone already, or names another file now
  return HostUnlinkAt(dirfd, leaf.c_str()) == 0;
}

}  // namespace platform
