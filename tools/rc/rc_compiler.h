// The resource compiler of the build: reads a resource script (the part of the language the
// program's script uses) and produces the resources in their binary form, ready to be written
// out as a C++ table for the stand-in's FindResourceA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

struct Resource {
  uint16_t type;      // RT_* number: 3 icon image, 5 dialog, 14 icon group
  uint16_t id;
  uint16_t language;  // e.g. 1033
  std::vector<uint8_t> data;
};

// Compiles the script in `text`; `name` is used in messages and `baseDir` to find included
// files and icon files. On failure returns false with "name:line: reason" in `error`.
bool CompileText(const std::string& text, const std::string& name, const std::string& baseDir,
                 std::vector<Resource>* out, std::string* error);

// Reads and compiles the script file at `path`.
bool CompileFile(const std::string& path, std::vector<Resource>* out, std::string* error);

// The C++ source of the table: defines platform::ExecutableResources() over `resources`.
std::string TableSource(const std::vector<Resource>& resources, const std::string& scriptName);

}  // namespace rc
