// Open files of the stand-in: the object behind a file handle, with its read buffer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel32/handles.h"
#include "platform/kernel32/inuse_locks.h"
#include "platform/kernel32/unique_fd.h"

namespace platform {

class FileObject : public KernelObject {
 public:
  FileObject(UniqueFd fd, HintFd hint, bool canRead, bool canWrite)
      : KernelObject(HandleKind::File),
        fd_(std::move(fd)), hint_(std::move(hint)), canRead_(canRead), canWrite_(canWrite) {}

  ~FileObject() override;

  int fd() const { return fd_.get(); }
  // An open that shares deletion: its host path, for the close that may end a deleted file.
  void set_shares_deletion(std::string hostPath) { deletablePath_ = std::move(hostPath); }
  // An open for writing of a file that is not archive: its first write makes it so.
  void set_archive_on_write() { archiveOnWrite_ = true; }
  bool canRead() const { return canRead_; }
  bool canWrite() const { return canWrite_; }

  // Reads up to `size` bytes at the file position into `out`; false (errno set) on a host failure.
  bool Read(void* out, size_t size, size_t* got);
  // Writes all `size` bytes at the file position; false (errno set) on a host failure.
  bool Write(const void* data, size_t size, size_t* done);
  uint64_t position() const { return pos_; }
  void set_position(uint64_t pos) { pos_ = pos; }

 private:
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
};

}  // namespace platform
