// SPDX-License-Identifier: MIT
// Fuzzes the path resolver and the calls that hand a path back: any text, taken as a Windows
// path of a small machine, must resolve to a host path inside the machine or fail with an error,
// and every result must fit the caller's buffer exactly as large as the call was told.
//
// Input: the first byte picks the current directory and the buffer size; the rest, up to the
// first NUL, is the path.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fresh_machine.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "windows.h"

namespace {

std::string g_root;

void Touch(const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

bool MakeMachine() {
  fuzzing::UseFreshMachine("path_fuzz");
  g_root = platform::CurrentMachine()->root;
  std::string c = g_root + "/drive_c";
  mkdir((c + "/Program Files/Sample Tools").c_str(), 0777);
  Touch(c + "/Program Files/Sample Tools/Long File Name.txt");
  Touch(c + "/Program Files/Sample Tools/Long File Other.txt");
  Touch(c + "/Program Files/Sample Tools/README.TXT");
  mkdir((c + "/Program Files/Sample Tools/Sub Folder").c_str(), 0777);
  symlink(fuzzing::MachineBase().c_str(), (c + "/Outside").c_str());  // a link out of the machine must never be used
  symlink("/", (c + "/Program Files/Root Link").c_str());
  return true;
}

const char* kDirectories[] = {"C:\\", "C:\\Program Files", "C:\\Program Files\\Sample Tools",
                              "C:\\Program Files\\Sample Tools\\Sub Folder"};

void CheckInside(const std::string& host) {
  if (host.compare(0, g_root.size() + 7, g_root + "/drive_") != 0) std::abort();
  if (host.find("/../") != std::string::npos || host.find("/./") != std::string::npos) std::abort();
}

// Calls `fill` with a heap buffer of exactly `size` bytes, so that a write past it is caught.
template <class F>
void WithBuffer(DWORD size, F fill) {
  std::vector<char> buffer(size);
  fill(size ? buffer.data() : nullptr, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = MakeMachine();
  if (!ready || size == 0) return 0;
  uint8_t control = data[0];
  std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
  path = path.c_str();  // up to the first NUL
  platform::SetCurrentDirectoryPath(kDirectories[control % 4]);
  DWORD bufferSize = (control >> 2) % 8 == 7 ? MAX_PATH : (control >> 2) % 8 * 9;

  platform::ResolvedPath r;
  if (platform::ResolvePath(path.c_str(), &r) == 0) {
    CheckInside(r.host);
    CheckInside(r.hostParent);
    if (r.windows.size() >= MAX_PATH) std::abort();
  }
  std::string full;
  if (platform::NormalizePath(path.c_str(), &full) == 0 && full.size() >= MAX_PATH) std::abort();

  WithBuffer(bufferSize, [&](char* b, DWORD n) {
    DWORD got = GetShortPathNameA(path.c_str(), b, n);
    if (got != 0 && got < n && std::strlen(b) != got) std::abort();
  });
  WithBuffer(bufferSize, [&](char* b, DWORD n) {
    DWORD got = GetLongPathNameA(path.c_str(), b, n);
    if (got != 0 && got < n && std::strlen(b) != got) std::abort();
  });
  WithBuffer(bufferSize, [&](char* b, DWORD n) {
    LPSTR part = nullptr;
    DWORD got = GetFullPathNameA(path.c_str(), n, b, &part);
    if (got != 0 && got < n && (std::strlen(b) != got || (part && (part < b || part >= b + got)))) std::abort();
  });
  // In place, as the self-deletion converts its folder.
  std::vector<char> inPlace(MAX_PATH, 0);
  std::memcpy(inPlace.data(), path.data(), std::min<size_t>(path.size(), MAX_PATH - 1));
  GetShortPathNameA(inPlace.data(), inPlace.data(), MAX_PATH);
  if (std::memchr(inPlace.data(), 0, MAX_PATH) == nullptr) std::abort();

  GetFileAttributesA(path.c_str());
  SetCurrentDirectoryA(path.c_str());
  WithBuffer(bufferSize, [&](char* b, DWORD n) { GetCurrentDirectoryA(n, b); });
  return 0;
}
