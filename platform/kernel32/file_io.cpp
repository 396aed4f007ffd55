// SPDX-License-Identifier: MIT
// File handles: CreateFileA, ReadFile, WriteFile, SetFilePointer, GetFileSize.
//
// Reads go through a buffer inside the handle, so that the many small reads of a parser cost a
// memory copy: the buffer starts at 4 KiB and doubles, up to 1 MiB, while the reads go on
// sequentially. Every write through any handle of the process bumps a write count, and a
// buffer filled before the last write is read again, so a handle never shows stale bytes of a
// write made in this process. The calls of several threads on one handle take turns
// (call_lock.h); a small read from the buffer costs the thread's last-used handle (handles.h),
// the turn and the copy.
#include "platform/kernel32/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/kernel32/attributes.h"
#include "platform/kernel32/errno_map.h"
#include "platform/kernel32/inuse_locks.h"

namespace platform {

std::atomic<uint64_t> FileObject::writeEpoch_{1};

FileObject::~FileObject() {
  if (!deletablePath_.empty()) CloseSharingDeletion(fd(), deletablePath_);
}

bool FileObject::ReadOn(void* out, size_t size, size_t* got) {
  SyncAtEnd sync{this};
  auto* dst = static_cast<unsigned char*>(out);
  *got = 0;
  while (*got < size) {
    size_t want = size - *got;
    if (bufferEpoch_ == WriteEpoch() && pos_ >= bufferStart_ && pos_ < bufferStart_ + bufferLength_) {
      size_t offset = static_cast<size_t>(pos_ - bufferStart_);
      size_t n = std::min(want, bufferLength_ - offset);
      std::memcpy(dst + *got, buffer_.data() + offset, n);
      *got += n;
      pos_ += n;
      continue;
    }
    // Reading on from where the buffer ended doubles the read-ahead, up to kMaxBuffer.
    size_t capacity = kBufferSize;
    if (!buffer_.empty()) {
      capacity = buffer_.size();
      if (bufferLength_ == buffer_.size() && pos_ == bufferStart_ + bufferLength_)
        capacity = std::min(capacity * 2, kMaxBuffer);
    }
    if (want >= capacity) {  // large reads go straight to the caller's memory
      ssize_t n = HostPread(fd(), dst + *got, want, static_cast<off_t>(pos_));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;
      *got += static_cast<size_t>(n);
      pos_ += static_cast<uint64_t>(n);
      continue;
    }
    if (buffer_.size() != capacity) buffer_.resize(capacity);
    uint64_t epoch = WriteEpoch();
    ssize_t n = HostPread(fd(), buffer_.data(), capacity, static_cast<off_t>(pos_));
    if (n < 0) {
      bufferLength_ = 0;
      if (errno == EINTR) continue;
      return false;
    }
    bufferStart_ = pos_;
    bufferLength_ = static_cast<size_t>(n);
    bufferEpoch_ = epoch;
    if (n == 0) break;
  }
  return true;
}

bool FileObject::Write(const void* data, size_t size, size_t* done) {
  SyncAtEnd sync{this};
  const auto* src = static_cast<const unsigned char*>(data);
  *done = 0;
  ++writeEpoch_;
  bufferLength_ = 0;
  if (lseek(fd(), static_cast<off_t>(pos_), SEEK_SET) < 0) return false;
  while (*done < size) {
    ssize_t n = HostWrite(fd(), src + *done, size - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    *done += static_cast<size_t>(n);
    pos_ += static_cast<uint64_t>(n);
  }
  if (archiveOnWrite_ && size > 0) {
    archiveOnWrite_ = false;
    DWORD stored = ReadStoredAttributesOf(fd(), false);
    if (!(stored & FILE_ATTRIBUTE_ARCHIVE)) WriteStoredAttributes(fd(), stored | FILE_ATTRIBUTE_ARCHIVE, false);
  }
  return true;
}

}  // namespace platform

using platform::Fail;
using platform::FileObject;

namespace {

FileObject* FileOf(HANDLE h) { return platform::UseHandleAs<FileObject>(h, platform::HandleKind::File); }

}  // namespace

extern "C" HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE templ) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Windows 95 knows no FILE_SHARE_DELETE: an open file cannot be deleted there.
  if (const platform::MachineConfig* m = platform::CurrentMachine(); m && !m->nt) share &= ~FILE_SHARE_DELETE;
  platform::ResolvedPath r;
  if (DWORD e = platform::ResolvePath(name, &r)) {
    Fail(e);
    return INVALID_HANDLE_VALUE;
  }
  // Folders cannot be opened as files; a host link is a file of its own that holds no data the
  // machine can reach.
  if (r.isRoot || r.isDirectory || r.isLink) {
    Fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool read = access & (GENERIC_READ | GENERIC_ALL);
  bool write = access & (GENERIC_WRITE | GENERIC_ALL);
  if (r.exists && disposition == CREATE_NEW) {
    Fail(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (!r.exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (disposition == TRUNCATE_EXISTING && !write) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  bool truncate = r.exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
  // The read-only attribute is the owner-write bit, for every user the host knows.
  if (r.exists && (write || truncate) && !(r.mode & S_IWUSR)) {
    Fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }

  // Opened through the resolver's descriptor of the folder, which it has just seen at its path.
  platform::UniqueFd owned;
  int dir = platform::ParentFd(r, &owned);
  if (dir < 0) {
    Fail(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int oflags = ((write || truncate) ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  mode_t mode = 0;
  if (!r.exists) {
    oflags |= O_CREAT | O_EXCL;
    mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  }
  // A new file is learned by the resolver, as CreateDirectoryA's new folder is.
  struct stat before;
  bool seen = !r.exists && platform::StateBeforeCreation(r, dir, &before);
  platform::UniqueFd fd(platform::HostOpenAt(dir, r.leaf.c_str(), oflags, mode));
  if (!fd) {
    Fail(errno == EEXIST && disposition == CREATE_NEW ? ERROR_FILE_EXISTS : platform::Win32ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (seen) platform::NoteCreated(dir, before, r.leaf, false);
  // What O_CREAT | O_EXCL made, no link followed, is a new regular file; what was there is asked.
  struct stat st;
  st.st_mode = S_IFREG;
  if (r.exists && platform::HostFStat(fd.get(), &st) != 0) {
    Fail(platform::Win32ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (!S_ISREG(st.st_mode)) {
    Fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // CREATE_ALWAYS replaces a hidden or system file only when asked to make it so again.
  DWORD stored = r.exists ? platform::ReadStoredAttributesOf(fd.get(), false) : 0;
  // A file deleted while open keeps its name, and cannot be opened, until its last handle closes.
  if (stored & platform::kDeletePending) {
    if (!platform::FinishPendingDeletion(fd.get(), dir, r.leaf)) {
      Fail(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    fd.Reset(-1);
    return CreateFileA(name, access, share, security, disposition, flags, templ);  // it is gone now
  }
  const DWORD keep = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (disposition == CREATE_ALWAYS && (stored & keep & ~flags)) {
    Fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  int hint = -1;
  if (DWORD e = platform::TakeShareMarks(fd.get(), access, share, &hint)) {
    platform::ReleaseHint(hint);
    if (!r.exists) platform::HostUnlinkAt(dir, r.leaf.c_str());  // nothing half made stays
    Fail(e);
    return INVALID_HANDLE_VALUE;
  }
  platform::HintFd hintFd(hint);
  if (truncate && platform::HostFTruncate(fd.get(), 0) != 0) {
    platform::FailFromErrno(platform::HostOp::kWrite);
    return INVALID_HANDLE_VALUE;
  }
  // A file made or replaced takes the hidden and system attributes asked for, and is archive.
  if (!r.exists || disposition == CREATE_ALWAYS) {
    DWORD made = (flags & keep) | FILE_ATTRIBUTE_ARCHIVE;
    if (made != (r.exists ? stored : FILE_ATTRIBUTE_ARCHIVE))
      if (DWORD e = platform::WriteStoredAttributes(fd.get(), made, false)) {
        if (!r.exists) platform::HostUnlinkAt(dir, r.leaf.c_str());  // nothing half made stays
        Fail(e);
        return INVALID_HANDLE_VALUE;
      }
  }
  // A file changed is archive again: at once when it was emptied, else at its first write.
  bool archiveOnWrite = false;
  if (r.exists && disposition != CREATE_ALWAYS && !(stored & FILE_ATTRIBUTE_ARCHIVE)) {
    if (truncate) platform::WriteStoredAttributes(fd.get(), stored | FILE_ATTRIBUTE_ARCHIVE, false);
    else archiveOnWrite = write;
  }
  auto file = std::make_shared<FileObject>(std::move(fd), std::move(hintFd), read, write);
  if ((share & FILE_SHARE_DELETE) && (read || write)) file->set_shares_deletion(r.host);
  if (archiveOnWrite) file->set_archive_on_write();
  HANDLE h = platform::AddHandle(std::move(file));
  if (h == nullptr) {
    Fail(ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }
  // Opening over an existing file tells so, as Windows does.
  SetLastError(r.exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                        : ERROR_SUCCESS);
  return h;
}

namespace {

// ReadFile with the handle's turn held: takes the turn's end with it.
[[gnu::noinline]] BOOL ReadTakingTurn(FileObject* f, LPVOID buffer, DWORD toRead, LPDWORD read) {
  std::lock_guard<platform::CallLock> turn(f->calls(), std::adopt_lock);
  size_t got = 0;
  bool ok = f->Read(buffer, toRead, &got);
  if (read) *read = static_cast<DWORD>(got);
  if (!ok) return platform::FailFromErrno(platform::HostOp::kRead);
  return TRUE;
}

[[gnu::noinline]] BOOL WakeAfterRead(FileObject* f) {
  f->calls().Wake();
  return TRUE;
}

// ReadFile past its common case.
[[gnu::noinline]] BOOL ReadFileOn(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto f = FileOf(file);
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
  if (!f->canRead()) return Fail(ERROR_ACCESS_DENIED);
  if (toRead == 0) return TRUE;
  if (buffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  f->calls().lock();
  return ReadTakingTurn(f, buffer, toRead, read);
}

}  // namespace

extern "C" BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  // The common case, a small read of the file this thread read last from its read-ahead, calls
  // nothing but, at its end, another function that finishes the call in its place.
  platform::KernelObject* object = platform::LastUsedHandle(file);
  if (object != nullptr && object->kind == platform::HandleKind::File && overlapped == nullptr && buffer != nullptr &&
      toRead != 0 && toRead <= FileObject::kSmallCopy) [[likely]] {
    auto* f = static_cast<FileObject*>(object);
    if (f->canRead() && f->calls().try_lock()) [[likely]] {
      if (!f->FromBuffer(buffer, toRead)) [[unlikely]]
        return ReadTakingTurn(f, buffer, toRead, read);
      if (read) *read = toRead;
      if (f->calls().release()) [[unlikely]]
        return WakeAfterRead(f);
      return TRUE;
    }
  }
  return ReadFileOn(file, buffer, toRead, read, overlapped);
}

extern "C" BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto f = FileOf(file);
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
  if (!f->canWrite()) return Fail(ERROR_ACCESS_DENIED);
  if (toWrite == 0) return TRUE;
  if (buffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<platform::CallLock> turn(f->calls());
  size_t done = 0;
  bool ok = f->Write(buffer, toWrite, &done);
  if (written) *written = static_cast<DWORD>(done);
  if (!ok) return platform::FailFromErrno(platform::HostOp::kWrite);
  return TRUE;
}

extern "C" DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  auto f = FileOf(file);
  if (!f) {
    Fail(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  std::lock_guard<platform::CallLock> turn(f->calls());
  int64_t move = distanceHigh
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<uint32_t>(distance))
                     : static_cast<int64_t>(distance);
  int64_t base = 0;
  switch (method) {
    case FILE_BEGIN: break;
    case FILE_CURRENT: base = static_cast<int64_t>(f->position()); break;
    case FILE_END: {
      struct stat st;
      if (platform::HostFStat(f->fd(), &st) != 0) {
        platform::FailFromErrno();
        return INVALID_SET_FILE_POINTER;
      }
      base = st.st_size;
      break;
    }
    default: Fail(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
  }
  int64_t target;
  if (__builtin_add_overflow(base, move, &target)) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (target < 0) {
    Fail(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (!distanceHigh && target > 0xFFFFFFFFll) {  // the position would not fit the result
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  f->set_position(static_cast<uint64_t>(target));
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  DWORD low = static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
  // A position whose low part reads as the failure value is told apart by the last error.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

extern "C" DWORD WINAPI GetFileSize(HANDLE file, LPDWORD high) {
  auto f = FileOf(file);
  if (!f) {
    Fail(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  struct stat st;
  if (platform::HostFStat(f->fd(), &st) != 0) {
    platform::FailFromErrno();
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  DWORD low = static_cast<DWORD>(size & 0xFFFFFFFFu);
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}
