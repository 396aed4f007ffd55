// SPDX-License-Identifier: MIT
// In-use marks of files of the machine, shared by every process of the machine.
//
// Each open of a file through the stand-in holds shared open-file-description locks
// (F_OFD_SETLK) on marker bytes far beyond any real file end: one byte per access it holds
// (read, write) and one per share it denies (read, write, delete). A running executable holds a
// byte of its own. Because OFD locks belong to the open, not to the process, two opens within one
// process see each other exactly as two processes do, and the marks vanish with the descriptor,
// whatever way the holder ends.
//
// A second, machine-wide hint file (MACHINE/inuse.lock) carries one lock byte per holder, at a
// slot chosen by the file's identity, so that DeleteFileA can tell "certainly not in use" with a
// single fcntl and only opens the file itself when the slot is taken. Better still, while no
// other process holds any hint, DeleteFileA needs no call at all: each hint taken bumps the
// machine's kHintsTaken counter, and a process that found no hint of another process over the
// whole file trusts that finding until the counter moves or it lets go of a hint of its own (a
// lock another process holds on a slot of its own hints is seen only by asking for that slot;
// other hints that go away can only make the finding truer).
#pragma once

#include <sys/types.h>

#include <string>

#include "windows.h"

namespace platform {

// Checks the share rules for a new open of `fd` (an open descriptor of a regular file, readable)
// against every other open of the same file, and when they allow it, takes the marks of this
// open on `fd`. `hintFd` receives a descriptor holding the machine-wide hint (or -1); the caller
// closes both when the open ends. Returns 0, ERROR_SHARING_VIOLATION, or
// ERROR_TOO_MANY_OPEN_FILES when the marks cannot be held.
DWORD TakeShareMarks(int fd, DWORD access, DWORD share, int* hintFd);

// Lets go of a hint TakeShareMarks gave (closes its descriptor); -1 is no hint.
void ReleaseHint(int hintFd);

// A hint descriptor that lets go of itself.
class HintFd {
 public:
  explicit HintFd(int fd = -1) : fd_(fd) {}
  ~HintFd() { ReleaseHint(fd_); }
  HintFd(HintFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  HintFd(const HintFd&) = delete;
  HintFd& operator=(const HintFd&) = delete;
  HintFd& operator=(HintFd&&) = delete;

 private:
  int fd_;
};

// Marks `fd` (the running executable, open for reading) as running, for the process's lifetime.
void TakeRunningMark(int fd);

// Marks `fd` (a library being loaded, open for reading) as a mapped image for as long as `fd`
// stays open: its deletion is then refused as a running executable's is. False when the mark
// cannot be held.
bool TakeImageMark(int fd);

// What stops the file (identity dev/ino, name `leaf` in the folder `dirfd`) from being deleted:
// ERROR_ACCESS_DENIED while it is a running executable or a loaded library, or already deleted
// and waiting for its last handle, ERROR_SHARING_VIOLATION while an open does not share delete,
// 0 when nothing does. With `pending`, a file that every open shares for deletion is marked
// delete-pending instead, when it is open at all (*pending true): its name then stays until the
// last handle closes (CloseSharingDeletion), and the caller must not remove it.
DWORD DeleteBlockedBy(int dirfd, const std::string& leaf, dev_t dev, ino_t ino, bool* pending = nullptr);

// The same rule for renaming and replacing: any open that does not share delete blocks it.
inline DWORD RenameBlockedBy(int dirfd, const std::string& leaf, dev_t dev, ino_t ino) {
  return DeleteBlockedBy(dirfd, leaf, dev, ino);
}

// Closing an open that shares deletion (`fd`, opened as the host path `hostPath`): lets go of its
// marks and, when the file is delete-pending and no other open holds it, removes its name.
void CloseSharingDeletion(int fd, const std::string& hostPath);

// For a delete-pending file (`fd` open on it, named `leaf` in `dirfd`): false while an open
// holds it. Otherwise its last holder ended without closing, and the deletion is finished: true
// once the name no longer names that file (false when it cannot be removed).
bool FinishPendingDeletion(int fd, int dirfd, const std::string& leaf);

// For a folder (`dirfd`, open for reading) that is not empty: when it holds nothing but
// delete-pending files that no open holds any more, finishes their deletion and returns true (the
// folder is empty now); false as soon as it holds anything else.
bool FinishPendingDeletions(int dirfd);

}  // namespace platform
