// SPDX-License-Identifier: MIT
// REGSVR32.EXE of the machine (see regsvr.h): the library is loaded and its entry called here, in
// a process of the machine that its starter confined, and the outcome is the exit code.
#include "platform/regsvr/regsvr.h"

#include <cstdint>

#include "windows.h"

namespace regsvr {

bool ParseCommandLine(const std::string& line, Request* out) {
  *out = Request{};
  size_t names = 0;
  for (size_t at = 0; at < line.size();) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    std::string word;
    bool quoted = false;
    for (; at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t')); ++at) {
      if (line[at] == '"') quoted = !quoted;
      else word += line[at];
    }
    bool isSwitch = word.size() == 2 && (word[0] == '/' || word[0] == '-');
    char letter = isSwitch ? static_cast<char>(word[1] | 0x20) : 0;
    if (letter == 'u') {
      out->unregister = true;
    } else if (letter != 's') {
      out->path = word;
      ++names;
    }
  }
  return names == 1 && !out->path.empty();
}

}  // namespace regsvr

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  regsvr::Request request;
  if (!regsvr::ParseCommandLine(commandLine ? commandLine : "", &request))
    return static_cast<int>(regsvr::kBadCommandLine);
  SetLastError(0);
  HMODULE module = LoadLibraryA(request.path.c_str());
  if (reinterpret_cast<uintptr_t>(module) < 32) {
    DWORD error = GetLastError();
    return static_cast<int>(regsvr::kNotLoaded | (error & 0xFFFF));
  }
  using EntryFn = HRESULT(WINAPI*)();
  FARPROC entry = GetProcAddress(module, request.unregister ? "DllUnregisterServer" : "DllRegisterServer");
  if (!entry) {
    FreeLibrary(module);
    return static_cast<int>(regsvr::kNoEntry);
  }
  HRESULT answer = reinterpret_cast<EntryFn>(reinterpret_cast<void*>(entry))();
  FreeLibrary(module);
  return answer < 0 ? static_cast<int>(answer) : static_cast<int>(regsvr::kDone);
}
