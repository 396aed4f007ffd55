// SPDX-License-Identifier: MIT
// The folders the resolver remembers per thread: the folder of the last path resolved and the
// one before it, each with an O_PATH descriptor, the count of this process's changes to the
// machine's folders, and the tests that tell whether a remembered folder may be taken for a path.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/coarse_clock.h"
#include "platform/core/hostcalls.h"
#include "platform/core/invariant.h"
#include "platform/core/path_internal.h"

namespace platform {
namespace pathdetail {

// Changes this process made to the folders of any machine (a folder removed, anything renamed).
extern std::atomic<uint64_t> g_namespaceChanges;

// The folder of the last path resolved on this thread.
struct FolderMemo {
  std::string root;     // machine root it belongs to
  std::string given;    // normalized Windows path of the folder, as it was given
  std::string windows;  // the same with the case found on disk
  std::string host;
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;              // O_PATH descriptor of the folder, or -1
  unsigned long lease = 0;  // changes whenever `fd` does, never the same in two memos
  int64_t checkedAt = 0;    // when the folder was last seen at its path (CoarseNs)
  uint64_t changes = 0;     // this process's folder changes then

  FolderMemo() = default;
  FolderMemo(const FolderMemo&) = delete;
  FolderMemo& operator=(const FolderMemo&) = delete;
  ~FolderMemo() { Forget(); }
  void Forget() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    lease = NewLease();
    root.clear();
  }
  static unsigned long NewLease() {
    thread_local unsigned long last = 0;
    return ++last;
  }
  void Swap(FolderMemo& o) {
    std::swap(root, o.root);
    std::swap(given, o.given);
    std::swap(windows, o.windows);
    std::swap(host, o.host);
    std::swap(dev, o.dev);
    std::swap(ino, o.ino);
    std::swap(fd, o.fd);
    std::swap(lease, o.lease);
    std::swap(checkedAt, o.checkedAt);
    std::swap(changes, o.changes);
  }
  // Remembers the folder `st` at host path `h` through `d`, a descriptor of it that becomes the
  // memo's (-1: opened here at `h`).
  void Remember(const std::string& r, const std::string& g, const std::string& w, const std::string& h,
                const struct stat& st, int d = -1) {
    Forget();
    if (d < 0) d = OpenBeneath(r, h, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    struct stat now;
    if (d < 0) return;
    if (HostFStatAt(d, "", &now, AT_EMPTY_PATH) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(d);
      return;
    }
    root = r;
    given = g;
    checkedAt = CoarseNs();
    changes = g_namespaceChanges.load(std::memory_order_acquire);
    windows = w;
    host = h;
    dev = st.st_dev;
    ino = st.st_ino;
    fd = d;
  }
};

// Whether `memo` is the folder whose normalized Windows path is `folder`, on the machine at `root`.
inline bool MemoFits(const FolderMemo& memo, const std::string& root, std::string_view folder) {
  return memo.fd >= 0 && memo.given == folder && memo.root == root;
}

// How long a remembered folder is trusted without looking at its path again.
constexpr int64_t kTrustNs = 10000000;

bool StillStands(FolderMemo& memo, struct stat* st);

// Whether a caller that trusts a remembered folder may take `memo` without a look at its path
// (see ResolvePathTrustingFolder).
inline bool Trusted(const FolderMemo& memo, bool trustFolder) {
  return trustFolder && memo.changes == g_namespaceChanges.load(std::memory_order_acquire) &&
         SurelyWithin(memo.checkedAt, kTrustNs);
}

// Whether `memo` is a folder that holds the folder whose normalized path is `folder`, at any
// depth, on the machine at `root`.
inline bool HoldsFolder(const FolderMemo& memo, const std::string& root, std::string_view folder) {
  const std::string& g = memo.given;
  if (memo.fd < 0 || g.size() < 3 || folder.size() <= g.size() || folder.compare(0, g.size(), g) != 0) return false;
  return (g.size() == 3 || folder[g.size()] == '\\') && memo.root == root;
}

// How many components the normalized folder path `given` ("X:\A\B") has below its drive.
inline size_t ComponentCount(const std::string& given, unsigned codepage) {
  if (given.size() <= 3) return 0;
  size_t separators = 0;
  // A text of single bytes below 0x80 holds no double-byte character (no lead byte is below it).
  unsigned char high = 0;
  for (size_t i = 3; i < given.size(); ++i) {
    separators += given[i] == '\\';
    high |= static_cast<unsigned char>(given[i]) & 0x80;
  }
  if (high == 0) return separators + 1;
  separators = 0;
  for (size_t i = 3; i < given.size(); ++i) {
    if (IsLeadByte(codepage, static_cast<unsigned char>(given[i])) && i + 1 < given.size()) ++i;
    else if (given[i] == '\\') ++separators;
  }
  return separators + 1;
}

// Where the last component of `path` starts, when `path` is the folder `memo` remembers, as its
// normalized text stands, and then one component that normalizing would leave as it is (no
// separator, no character a name cannot hold, no dot or blank at its end, no double-byte
// character); 0 otherwise. Such a path is its own normalized form.
inline size_t InRememberedFolder(const FolderMemo& memo, const char* path) {
  const std::string& folder = memo.given;
  if (memo.fd < 0 || folder.size() < 3 || std::strncmp(path, folder.data(), folder.size()) != 0) return 0;
  size_t at = folder.size();
  if (at != 3 && path[at++] != '\\') return 0;  // only a drive's root ends with its separator
  const ByteClasses& classes = Classes();
  unsigned seen = 0, last = 0;
  size_t i = at;
  for (; path[i] != 0; ++i) {
    last = classes.of[static_cast<unsigned char>(path[i])];
    seen |= last;
  }
  if (i == at || i >= MAX_PATH || (last & kEndsBadly) || (seen & (kSeparatorBit | kForbidden | kNeverNormal))) return 0;
  if ((seen & kHigh) && DoubleByteNames()) return 0;
  return at;
}

// What a remembered folder is, checked where one is remembered or taken: it holds a descriptor
// exactly while it names a machine; its given path is a drive's ("X:\..."); its path as found on
// disk has as many components (a walk from it starts at that count of the given path's), and so
// has its host path below the drive's folder, where each component is one host name. The
// process's count of folder changes only grows, so a memo never saw more than there are.
inline void CheckMemo(const FolderMemo& memo) {
  TIDALIX_ASSERT((memo.fd >= 0) == !memo.root.empty());
  TIDALIX_ASSERT(memo.changes <= g_namespaceChanges.load(std::memory_order_acquire));
  if (memo.fd < 0) return;
  const std::string& g = memo.given;
  TIDALIX_ASSERT(g.size() >= 3 && g[0] >= 'A' && g[0] <= 'Z' && g[1] == ':' && g[2] == '\\');
  TIDALIX_ASSERT((g.size() == 3) == (memo.windows.size() == 3) && memo.windows[0] == g[0]);
  const unsigned codepage = NameCodepage();
  TIDALIX_ASSERT(ComponentCount(memo.windows, codepage) == ComponentCount(g, codepage));
  const size_t drive = memo.root.size() + 8;  // MACHINE/drive_x
  TIDALIX_ASSERT(memo.host.size() >= drive && memo.host.compare(0, memo.root.size(), memo.root) == 0 &&
                 memo.host.compare(memo.root.size(), 7, "/drive_") == 0 && memo.host[drive - 1] == Fold(g[0]));
  TIDALIX_ASSERT(static_cast<size_t>(std::count(memo.host.begin() + drive, memo.host.end(), '/')) ==
                 ComponentCount(g, codepage));
}

}  // namespace pathdetail
}  // namespace platform
