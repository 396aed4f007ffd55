// SPDX-License-Identifier: MIT
// Open files of the stand-in: the object behind a file handle, with its read buffer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/path.h"
#include "platform/kernel32/call_lock.h"
#include "platform/kernel32/handles.h"
#include "platform/kernel32/inuse_locks.h"
#include "platform/kernel32/unique_fd.h"

namespace platform {

// A descriptor of the folder holding `r`'s last component: the resolver's own when it lent one
// (no system call), else one opened into `owned`; -1 when it cannot be opened.
inline int ParentFd(const ResolvedPath& r, UniqueFd* owned) {
  if (int lent = LentParentFd(r); lent >= 0) return lent;
  owned->Reset(OpenParentFolder(r));
  return owned->get();
}

class FileObject : public KernelObject {
 public:
  FileObject(UniqueFd fd, HintFd hint, bool canRead, bool canWrite)
      : KernelObject(HandleKind::File),
        fd_(std::move(fd)),
        hint_(std::move(hint)),
        canRead_(canRead),
        canWrite_(canWrite) {}

  ~FileObject() override;

  int fd() const { return fd_.get(); }
  // An open that shares deletion: its host path, for the close that may end a deleted file.
  void set_shares_deletion(std::string hostPath) { deletablePath_ = std::move(hostPath); }
  // An open for writing of a file that is not archive: its first write makes it so.
  void set_archive_on_write() { archiveOnWrite_ = true; }
  bool canRead() const { return canRead_; }
  bool canWrite() const { return canWrite_; }

  // Reads up to `size` bytes at the file position into `out`; false (errno set) on a host failure.
  // A read that lies wholly in the read-ahead, as long as no write of the process came after
  // it, is a copy from memory.
  bool Read(void* out, size_t size, size_t* got) {
    if (FromBuffer(out, size)) [[likely]] {
      *got = size;
      return true;
    }
    return ReadOn(out, size, got);
  }
  // The whole of a read (the turn held) when it lies in the read-ahead; false, with nothing
  // done, otherwise.
  bool FromBuffer(void* out, size_t size) {
    if (size > ahead_ || bufferEpoch_ != WriteEpoch()) [[unlikely]]
      return false;
    Copy(out, cursor_, size);
    cursor_ += size;
    ahead_ -= size;
    pos_ += size;
    return true;
  }
  // Writes all `size` bytes at the file position; false (errno set) on a host failure.
  bool Write(const void* data, size_t size, size_t* done);
  uint64_t position() const { return pos_; }
  void set_position(uint64_t pos) {
    pos_ = pos;
    Sync();
  }
  // Held across each call that uses the position or the read-ahead.
  CallLock& calls() { return calls_; }

 private:
  // The count of writes made through any handle of the process; a read-ahead filled before the
  // last of them is read again.
  static uint64_t WriteEpoch() { return writeEpoch_.load(std::memory_order_acquire); }
  // A copy of the few bytes of a field without a call: two overlapping blocks, one from each end,
  // cover every length from one block to two. Larger copies go through memcpy.
 public:
  static constexpr size_t kSmallCopy = 32;  // the largest copy made without a call

 private:
  template <size_t kBlock>
  static void CopyEnds(unsigned char* to, const unsigned char* from, size_t n) {
    unsigned char head[kBlock], tail[kBlock];
    __builtin_memcpy(head, from, kBlock);
    __builtin_memcpy(tail, from + n - kBlock, kBlock);
    __builtin_memcpy(to, head, kBlock);
    __builtin_memcpy(to + n - kBlock, tail, kBlock);
  }
  static void Copy(void* out, const unsigned char* from, size_t n) {
    auto* to = static_cast<unsigned char*>(out);
    if (n >= 16) [[unlikely]] {
      if (n <= kSmallCopy) CopyEnds<16>(to, from, n);
      else std::memcpy(to, from, n);
    } else if (n >= 8) {
      CopyEnds<8>(to, from, n);
    } else if (n >= 4) {
      CopyEnds<4>(to, from, n);
    } else if (n >= 2) {
      CopyEnds<2>(to, from, n);
    } else if (n == 1) {
      *to = *from;
    }
  }
  // Read past the read-ahead: refills it, or reads large requests straight into `out`.
  bool ReadOn(void* out, size_t size, size_t* got);
  // Sets cursor_ and ahead_ after a change of the position or of the buffer.
  void Sync() {
    uint64_t offset = pos_ - bufferStart_;
    bool inside = pos_ >= bufferStart_ && offset <= bufferLength_;
    cursor_ = inside ? buffer_.data() + offset : nullptr;
    ahead_ = inside ? bufferLength_ - static_cast<size_t>(offset) : 0;
  }
  struct SyncAtEnd {
    FileObject* file;
    ~SyncAtEnd() { file->Sync(); }
  };

  static std::atomic<uint64_t> writeEpoch_;
  static constexpr size_t kBufferSize = 4096;
  static constexpr size_t kMaxBuffer = 1 << 20;
  UniqueFd fd_;
  HintFd hint_;  // holds the machine-wide in-use hint while the file is open
  bool canRead_;
  bool canWrite_;
  std::string deletablePath_;  // empty unless the open shares deletion
  bool archiveOnWrite_ = false;
  uint64_t pos_ = 0;
  std::vector<unsigned char> buffer_;  // bytes of the file from bufferStart_
  uint64_t bufferStart_ = 0;
  size_t bufferLength_ = 0;
  uint64_t bufferEpoch_ = 0;  // the process's write count when the buffer was filled
  // The buffer's bytes from the position on, where it holds the position: what a read from the
  // buffer looks at.
  const unsigned char* cursor_ = nullptr;
  size_t ahead_ = 0;
  CallLock calls_;
};

}  // namespace platform
