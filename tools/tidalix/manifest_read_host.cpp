// SPDX-License-Identifier: MIT
// A manifest file read a piece at a time on the host (see ManifestReader, manifest_fields.h).
#include <fstream>
#include <memory>

#include "tools/tidalix/computer.h"
#include "tools/tidalix/manifest_fields.h"

namespace tidalix {
namespace manifest_detail {

struct ManifestReader::File {
  std::ifstream in;
};

ManifestReader::ManifestReader() = default;
ManifestReader::~ManifestReader() = default;

bool ManifestReader::Open(const std::string& hostPath, std::string* error) {
  if (!CheckHostFile(hostPath, error)) return false;
  file_ = std::make_unique<File>();
  file_->in.open(hostPath, std::ios::binary);
  if (!file_->in) {
    if (error) *error = hostPath + ": cannot be read";
    return false;
  }
  return true;
}

size_t ManifestReader::Read(char* buffer, size_t size) {
  if (!file_->in) return 0;
  file_->in.read(buffer, static_cast<std::streamsize>(size));
  failed_ = file_->in.bad();
  return static_cast<size_t>(file_->in.gcount());
}

}  // namespace manifest_detail
}  // namespace tidalix
