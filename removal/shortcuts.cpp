// SPDX-License-Identifier: MIT
// The shortcut pass. A shortcut's folder is used exactly as stored: it is always absolute, and
// it is removed after every shortcut, so it goes once its last listed shortcut is gone.
#include "removal/shortcuts.h"

#include <cstring>

#include "common/paths.h"
#include "data/uninstall_data.h"
#include "removal/entry_path.h"
#include "shell/run_log.h"

void RemoveShortcuts() {
  if (UninstallData.Shortcuts == nullptr) return;
  for (uint32_t i = 0; i < UninstallData.ShortcutCount; ++i) {
    const ShortcutEntry* entry = UninstallData.Shortcuts[i];
    if (entry == nullptr) continue;
    if (entry->Name[0] != '\0') {
      // A path that would not fit WorkPath skips the whole entry.
      if (std::strlen(entry->Folder) >= PATH_BUFFER_SIZE) continue;
      std::strcpy(WorkPath, entry->Folder);
      if (!AppendEntryName(entry->Name)) continue;
      if (DeleteFileA(WorkPath)) LogLine("removed", WorkPath, nullptr);
      else if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
        LogLine("gone", WorkPath, "not there");
      else LogNotRemoved(WorkPath, GetLastError());
    }
    if (entry->Folder[0] != '\0' && RemoveDirectoryA(entry->Folder)) LogLine("removed folder", entry->Folder, nullptr);
  }
}
