// SPDX-License-Identifier: MIT
// A host file read a piece at a time, on the host (see host_file.h).
#include <filesystem>
#include <fstream>
#include <memory>

#include "tools/tidalix/computer.h"
#include "tools/tidalix/host_file.h"

namespace tidalix {

// Reads a host file in pieces through a binary std::ifstream. Open must come before Size and Read,
// which use the state it creates; the path is kept because Size asks the filesystem by name, not
// the stream.
struct HostFileReader::File {
  std::ifstream in;
  std::string path;
};

HostFileReader::HostFileReader() = default;
HostFileReader::~HostFileReader() = default;

bool HostFileReader::Open(const std::string& hostPath, std::string* error) {
  if (!CheckHostFile(hostPath, error)) return false;
  file_ = std::make_unique<File>();
  file_->path = hostPath;
  file_->in.open(hostPath, std::ios::binary);
  if (!file_->in) {
    if (error) *error = hostPath + ": cannot be read";
    return false;
  }
  return true;
}

uint64_t HostFileReader::Size() {
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(file_->path, ec);
  return ec ? 0 : size;
}

size_t HostFileReader::Read(char* buffer, size_t size) {
  if (!file_->in) return 0;
  file_->in.read(buffer, static_cast<std::streamsize>(size));
  // A short last read sets eofbit and failbit but not badbit, so reaching the end is no failure.
  failed_ = file_->in.bad();
  return static_cast<size_t>(file_->in.gcount());
}

}  // namespace tidalix
