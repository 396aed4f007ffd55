// SPDX-License-Identifier: MIT
// The standard binary resource file (.res) that the cross toolchain's resource compiler, windres,
// makes from res/remover.rc, read into the resources it holds, and written out as the C++ table
// the stand-in's FindResourceA serves the program from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace restable {

struct Resource {
  uint16_t type;  // RT_* number: 3 icon image, 5 dialog, 14 icon group
  uint16_t id;
  uint16_t language;  // e.g. 1033
  std::vector<uint8_t> data;
};

// Reads the entries of a .res file. Each entry is a header (data size, header size, type, name,
// data version, memory flags, language, version, characteristics) and its data, both padded to
// four bytes; the leading empty entry that marks a 32-bit file is passed over. The stand-in
// knows resources by number only, so a type or name given as text is refused. On failure returns
// false with "name: at byte N: reason" in `error`.
bool ReadResFile(const std::vector<uint8_t>& bytes, const std::string& name, std::vector<Resource>* out,
                 std::string* error);

// The C++ source of the table: defines platform::ExecutableResources() over `resources`.
std::string TableSource(const std::vector<Resource>& resources, const std::string& sourceName);

}  // namespace restable
