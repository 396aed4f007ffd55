// SPDX-License-Identifier: MIT
// A manifest file read a piece at a time on Windows (see ManifestReader, manifest_fields.h).
#include <memory>

#include "tools/tidalix/computer.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/manifest_fields.h"
#include "windows.h"

namespace tidalix {
namespace manifest_detail {

// Holds the Win32 handle of an open manifest and closes it when the reader goes. Open has to
// succeed before Read is called: it checks the path, turns it into the system's ANSI code page and
// fills in the handle that Read uses.
struct ManifestReader::File {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~File() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

ManifestReader::ManifestReader() = default;
// Defaulted here, where File is a complete type, because destroying file_ needs its full
// definition.
ManifestReader::~ManifestReader() = default;

bool ManifestReader::Open(const std::string& hostPath, std::string* error) {
  if (!CheckHostFile(hostPath, error)) return false;
  std::string ansi;
  if (!ToAnsi(hostPath, GetACP(), &ansi)) {
    if (error) *error = hostPath + ": the system's code page cannot represent this path";
    return false;
  }
  file_ = std::make_unique<File>();
  // Others may go on reading the file while it is open, but not write to it.
  file_->h =
      CreateFileA(ansi.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_->h == INVALID_HANDLE_VALUE) {
    if (error) *error = hostPath + ": cannot be read (" + ErrorText(static_cast<long>(GetLastError())) + ")";
    return false;
  }
  return true;
}

size_t ManifestReader::Read(char* buffer, size_t size) {
  DWORD got = 0;
  if (!ReadFile(file_->h, buffer, static_cast<DWORD>(size), &got, nullptr)) {
    failed_ = true;
    return 0;
  }
  return got;
}

}  // namespace manifest_detail
}  // namespace tidalix
