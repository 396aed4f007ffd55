// SPDX-License-Identifier: MIT
// The uninstall data block as loaded into memory: texts, files, shortcuts and registry keys.
#pragma once

#include <cstdint>

#include "data/block_format.h"

// Status codes of the loader; each equals the message slot that describes it.
constexpr int ERR_NO_MEMORY = 7;
constexpr int ERR_BAD_DATA = 8;

struct FileEntry {
  char* Folder;
  char* Name;
  uint8_t Flags;
};

struct ShortcutEntry {
  char* Folder;
  char* Name;
};

struct RegKeyEntry {
  uint32_t Root;
  char* SubKey;
};

// List 0 of the message chunk: text pointers by slot, ended by a null pointer; null when absent.
struct MessageTable {
  char** List;
};

struct UninstallDataBlock {
  MessageTable Messages;
  FileEntry** Files;
  uint32_t FileCount;
  ShortcutEntry** Shortcuts;
  uint32_t ShortcutCount;
  RegKeyEntry** RegKeys;
  uint32_t RegKeyCount;
};

extern UninstallDataBlock UninstallData;

// The record an installer patches in the executable's file: the marker (BLOCK_MARKER_CHARS) and
// the block's file offset (0: no block attached), ten bytes with no padding.
#pragma pack(push, 1)
struct DataLocatorRecord {
  char Marker[BLOCK_MARKER_SIZE];
  uint32_t Offset;
};
#pragma pack(pop)
static_assert(sizeof(DataLocatorRecord) == 10);

extern volatile DataLocatorRecord DataLocator;

// Reads the block appended to the running executable into UninstallData. 1 when the stream was
// read whole up to TAG_END; 0 otherwise, after showing the message a damaged block or lack of
// memory calls for (no block, or the file not opening, shows nothing).
int LoadUninstallData();
// Frees every loaded list and the message table; the counts keep their values.
void ReleaseUninstallData();
