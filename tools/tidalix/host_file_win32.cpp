// SPDX-License-Identifier: MIT
// A host file read a piece at a time, on Windows (see host_file.h).
#include <memory>

#include "tools/tidalix/computer.h"
#include "tools/tidalix/host_file.h"
#include "tools/tidalix/machine_access.h"
#include "windows.h"

namespace tidalix {

// Reads a host file in pieces through a Win32 handle, which File owns and closes when destroyed.
// Open must come before Size and Read, since both use the handle it stores.
struct HostFileReader::File {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~File() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

HostFileReader::HostFileReader() = default;
HostFileReader::~HostFileReader() = default;

bool HostFileReader::Open(const std::string& hostPath, std::string* error) {
  if (!CheckHostFile(hostPath, error)) return false;
  std::string ansi;
  if (!ToAnsi(hostPath, GetACP(), &ansi)) {
    if (error) *error = hostPath + ": the system's code page cannot represent this path";
    return false;
  }
  file_ = std::make_unique<File>();
  file_->h =
      CreateFileA(ansi.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_->h == INVALID_HANDLE_VALUE) {
    if (error) *error = hostPath + ": cannot be read (" + ErrorText(static_cast<long>(GetLastError())) + ")";
    return false;
  }
  return true;
}

uint64_t HostFileReader::Size() {
  DWORD high = 0;
  DWORD low = GetFileSize(file_->h, &high);
  // 0xFFFFFFFF can also be the low half of a real size, so the last error has to tell the two
  // apart.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
  // With high 1 and low 5 this gives 4294967301.
  return (static_cast<uint64_t>(high) << 32) | low;
}

size_t HostFileReader::Read(char* buffer, size_t size) {
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with got at 0, so failed_ stays as it was.
  if (!ReadFile(file_->h, buffer, static_cast<DWORD>(size), &got, nullptr)) {
    failed_ = true;
    return 0;
  }
  return got;
}

}  // namespace tidalix
