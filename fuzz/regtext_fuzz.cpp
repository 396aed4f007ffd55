// SPDX-License-Identifier: MIT
// Registry text import on arbitrary bytes: never crashes, writes nothing outside the machine, a
// refused text changes nothing, and whatever is accepted exports to a text that imports back to
// the same registry. The machine is made once, its registry emptied; after each input every key
// and value the input left is deleted again, so that each input starts from the empty registry.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fresh_machine.h"
#include "platform/advapi32/regtext.h"
#include "platform/core/machine.h"
#include "windows.h"

namespace {

const HKEY kHives[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_USERS, HKEY_CURRENT_CONFIG};

// Deletes everything below `key` and its values (the key itself stays).
void Clear(HKEY key) {
  std::string name;
  for (;;) {
    static char buffer[32768];
    DWORD size = sizeof buffer;
    if (RegEnumKeyExA(key, 0, buffer, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    name.assign(buffer, size);
    HKEY child = nullptr;
    if (RegOpenKeyExA(key, name.c_str(), 0, KEY_ALL_ACCESS, &child) != ERROR_SUCCESS) abort();
    Clear(child);
    RegCloseKey(child);
    if (RegDeleteKeyA(key, name.c_str()) != ERROR_SUCCESS) abort();
  }
  for (;;) {
    static char buffer[32768];
    DWORD size = sizeof buffer;
    if (RegEnumValueA(key, 0, buffer, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (RegDeleteValueA(key, buffer) != ERROR_SUCCESS) abort();
  }
}

void ClearRegistry() {
  for (HKEY hive : kHives) Clear(hive);
}

std::string g_empty;  // the export of the empty registry

bool PrepareMachine() {
  platform::MachineOptions options;
  options.binDir = "/nonexistent";  // no command interpreter needed
  fuzzing::UseFreshMachine("regtext_fuzz", options);
  ClearRegistry();
  std::string error;
  g_empty = platform::ExportRegText("", &error);
  if (g_empty.empty()) abort();
  return true;
}

// Whether the text was imported (the registry then needs clearing).
bool Check(const std::string& text) {
  std::string error;
  if (!platform::ImportRegText(text, &error)) {
    // A rejected text says which line is at fault, and leaves the registry as it was.
    if (error.rfind("line ", 0) != 0 && error.find("registry") == std::string::npos) abort();
    if (platform::ExportRegText("", &error) != g_empty) abort();
    return false;
  }
  std::string exported = platform::ExportRegText("", &error);
  if (exported.empty()) {
    // Only names holding line breaks cannot be written as text; anything else is a fault.
    if (error.find("line break") == std::string::npos) abort();
    return true;
  }
  if (!platform::ImportRegText(exported, &error)) abort();
  if (platform::ExportRegText("", &error) != exported) abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = PrepareMachine();
  if (!ready) abort();
  if (Check(std::string(reinterpret_cast<const char*>(data), size))) ClearRegistry();
  return 0;
}
