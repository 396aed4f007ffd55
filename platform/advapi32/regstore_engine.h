// SPDX-License-Identifier: MIT
// The registry's database engine (the system's SQLite library), loaded when the registry is
// first opened rather than at every program's start: most programs show their first box, and
// many end, without ever reading the registry.
#pragma once

#include <string>

namespace platform::regstore {

// The engine's shared library, as the dynamic loader finds it.
inline constexpr char kEngineLibrary[] = "libsqlite3.so.0";

// Loads the engine once per process; later calls answer at once. 0 when it is there; otherwise
// -1 with the reason in *why (the library missing, or lacking a function the registry calls),
// and the next call tries again. An HC_ENGINE host call.
int LoadEngine(std::string* why);

}  // namespace platform::regstore
