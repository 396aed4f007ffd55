// The shortcut pass. A shortcut's folder is used exactly as stored: it is always absolute, and
// it is removed after every shortcut, so it goes once its last listed shortcut is gone.
#include "removal/shortcuts.h"

#include <cstring>

#include "common/paths.h"
#include "data/uninstall_data.h"
#include "removal/entry_path.h"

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
      DeleteFileA(WorkPath);
    }
    if (entry->Folder[0] != '\0') RemoveDirectoryA(entry->Folder);
  }
}
