// SPDX-License-Identifier: MIT
// The shared path buffers.
#include "common/paths.h"

char* InstallFolder = nullptr;
char* WorkPath = nullptr;
char* ModulePath = nullptr;
