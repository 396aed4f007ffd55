// SPDX-License-Identifier: MIT
// A host file read a piece at a time, so that a large one (a manifest of a million files, the
// uninstaller's template) is never held whole, or once only in a buffer of its own size
// (host_file_host.cpp, host_file_win32.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tidalix {

class HostFileReader {
 public:
  HostFileReader();
  ~HostFileReader();
  HostFileReader(const HostFileReader&) = delete;
  HostFileReader& operator=(const HostFileReader&) = delete;
  // False, with *error as ReadHostFile tells it, when the file cannot be read.
  bool Open(const std::string& hostPath, std::string* error);
  // The file's size when it was opened (0 when it cannot be told).
  uint64_t Size();
  // Up to `size` bytes into `buffer`; 0 at the end of the file, or when reading failed.
  size_t Read(char* buffer, size_t size);
  bool failed() const { return failed_; }

 private:
  struct File;
  std::unique_ptr<File> file_;
  bool failed_ = false;
};

// Appends the whole host file to `out`, its room reserved once beside `spare` bytes more.
bool AppendHostFile(const std::string& hostPath, size_t spare, std::string* out, std::string* error);

}  // namespace tidalix
