// SPDX-License-Identifier: MIT
// The resource table of the running executable. The build compiles the program's resource
// script into a source file that defines ExecutableResources(); a process built without one
// (a tool, a test) has the empty table of the weak default in resource.cpp.
#pragma once

#include <cstddef>

#include "windows.h"

namespace platform {

struct ResourceEntry {
  WORD type;      // RT_* number
  WORD id;        // resource number
  WORD language;  // language identifier, e.g. 1033
  DWORD size;     // bytes of data
  const BYTE* data;
};

struct ResourceTable {
  const ResourceEntry* entries;
  size_t count;
};

ResourceTable ExecutableResources();

}  // namespace platform
