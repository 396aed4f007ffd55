// SPDX-License-Identifier: MIT
// The remembered folders' own calls, and the descriptors that keep what the resolver opens
// inside the machine: the machine folder held per thread, and folders opened beneath it by the
// kernel with no link followed.
#include "platform/core/path_memo.h"

#include <fcntl.h>
#include <linux/openat2.h>

#include <cerrno>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"

namespace platform {
namespace pathdetail {

std::atomic<uint64_t> g_namespaceChanges{0};

namespace {

// A descriptor of the machine folder `root` (O_PATH), kept per thread while the process's machine
// stays the same; -1 with errno when it cannot be opened.
int MachineFolderFd(const std::string& root) {
  struct Held {
    uint64_t generation = 0;
    std::string root;
    int fd = -1;
    ~Held() {
      if (fd >= 0) ::close(fd);
    }
  };
  thread_local Held held;
  const uint64_t generation = MachineGeneration();
  if (held.fd >= 0 && held.generation == generation && held.root == root) return held.fd;
  if (held.fd >= 0) ::close(held.fd);
  held.fd = HostOpenAt(AT_FDCWD, root.c_str(), O_PATH | O_DIRECTORY);
  held.generation = generation;
  held.root = root;
  return held.fd;
}

}  // namespace

int OpenBeneath(const std::string& root, const std::string& hostPath, int flags) {
  const char* rest = nullptr;
  if (hostPath == root) rest = ".";
  else if (hostPath.size() > root.size() + 1 && hostPath.compare(0, root.size(), root) == 0 &&
           hostPath[root.size()] == '/')
    rest = hostPath.c_str() + root.size() + 1;
  if (rest == nullptr) {
    errno = EXDEV;
    return -1;
  }
  int rootFd = MachineFolderFd(root);
  if (rootFd < 0) return -1;
  for (int attempt = 0;; ++attempt) {
    int fd = HostOpenAt2(rootFd, rest, flags, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    // EAGAIN: a rename elsewhere in the machine raced the walk; the kernel asks for another.
    if (fd >= 0 || errno != EAGAIN || attempt == 8) return fd;
  }
}

// Whether the remembered folder still stands at its path (its identity into *st).
bool StillStands(FolderMemo& memo, struct stat* st) {
  struct stat held;
  if (HostLstat(memo.host.c_str(), st) != 0 || !S_ISDIR(st->st_mode) || st->st_dev != memo.dev ||
      st->st_ino != memo.ino || HostFStatAt(memo.fd, "", &held, AT_EMPTY_PATH) != 0 || held.st_nlink == 0)
    return false;
  memo.checkedAt = CoarseNs();
  memo.changes = g_namespaceChanges.load(std::memory_order_acquire);
  return true;
}

}  // namespace pathdetail

using namespace pathdetail;

void NoteNamespaceChange() { g_namespaceChanges.fetch_add(1, std::memory_order_acq_rel); }

int OpenParentFolder(const ResolvedPath& r) {
  const MachineConfig* m = CurrentMachine();
  if (m == nullptr) {
    errno = ENOENT;
    return -1;
  }
  int fd = OpenBeneath(m->root, r.hostParent, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st;
  if (HostFStatAt(fd, "", &st, AT_EMPTY_PATH) != 0 || st.st_dev != r.parentDev || st.st_ino != r.parentIno) {
    ::close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}

}  // namespace platform
