// SPDX-License-Identifier: MIT
// REGSVR32.EXE of the machine: registers or unregisters one self-registering server in a process
// of its own, so that nothing a server runs (its constructors, its entry) runs in the process that
// asked for it. "REGSVR32 [/s] [/u] PATH" loads the library, calls DllRegisterServer (with /u,
// DllUnregisterServer) and ends with one exit code that says what happened; /s is taken and
// changes nothing, since the program never shows a box. The codes below are what a starter reads
// back with GetExitCodeProcess (the machine keeps a process's whole exit code).
#pragma once

#include <cstdint>
#include <string>

namespace regsvr {

// The entry answered a success (S_OK, S_FALSE, ...).
inline constexpr uint32_t kDone = 0;
// The command line names no library, or more than one.
inline constexpr uint32_t kBadCommandLine = 1;
// The library has no such entry.
inline constexpr uint32_t kNoEntry = 4;
// The library was not loaded: this, with LoadLibraryA's Win32 error in the low 16 bits.
inline constexpr uint32_t kNotLoaded = 0x00030000;
inline constexpr uint32_t kNotLoadedMask = 0xFFFF0000;
// Any code with the high bit set is the entry's own failure, an HRESULT, as it answered it.

// What a command line asks for: the library and whether to unregister it.
struct Request {
  std::string path;
  bool unregister = false;
};

// Reads "[/s] [/u] PATH" (switches in either order, "-" for "/", any case; PATH in double quotes
// when it holds blanks). False when no library, or more than one, is named.
bool ParseCommandLine(const std::string& line, Request* out);

}  // namespace regsvr
