// SPDX-License-Identifier: MIT
// Loads arbitrary bytes as the uninstall data block of an executable on a machine made once per
// process, walks what was loaded, and releases it. A load failure's box takes its scripted OK.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "data/uninstall_data.h"
#include "platform/core/machine.h"
#include "platform/core/process.h"
#include "shell/globals.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "fuzz/uninstaller_machine.h"
#include "windows.h"

namespace {

const std::string kImage = "MZ fuzzed program image";

bool Setup() {
  fuzzing::StartUninstallerOnFreshMachine("loader_fuzz");
  return true;
}

// Touches every text the load left, so that a bad pointer or a missing terminator shows.
size_t Walk() {
  size_t total = 0;
  if (char** list = UninstallData.Messages.List)
    for (int slot = 0; list[slot] != nullptr; ++slot) total += strlen(list[slot]) + strlen(GetMessageText(0, slot));
  if (UninstallData.Files != nullptr)
    for (uint32_t i = 0; i < UninstallData.FileCount; ++i)
      if (FileEntry* e = UninstallData.Files[i]) total += strlen(e->Folder) + strlen(e->Name) + e->Flags;
  if (UninstallData.Shortcuts != nullptr)
    for (uint32_t i = 0; i < UninstallData.ShortcutCount; ++i)
      if (ShortcutEntry* e = UninstallData.Shortcuts[i]) total += strlen(e->Folder) + strlen(e->Name);
  if (UninstallData.RegKeys != nullptr)
    for (uint32_t i = 0; i < UninstallData.RegKeyCount; ++i)
      if (RegKeyEntry* e = UninstallData.RegKeys[i]) total += strlen(e->SubKey) + (e->Root & 1);
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  fuzzing::SetProgramImage(kImage + std::string(reinterpret_cast<const char*>(data), size));
  DataLocator.Offset = static_cast<uint32_t>(kImage.size());
  int loaded = LoadUninstallData();
  size_t walked = Walk();
  if (loaded != 0 && loaded != 1) abort();
  (void)walked;
  ReleaseUninstallData();
  return 0;
}
