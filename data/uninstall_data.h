// The uninstall data block as loaded into memory: texts, files, shortcuts and registry keys.
#pragma once

#include <cstdint>

// Chunk tags; only the low 16 bits of a header's tag are compared.
constexpr uint32_t TAG_MESSAGES = 0x1234;
constexpr uint32_t TAG_FILES = 0x1235;
constexpr uint32_t TAG_SHORTCUTS = 0x1236;
constexpr uint32_t TAG_REGKEYS = 0x1237;
constexpr uint32_t TAG_REGKEY = 0x1238;
constexpr uint32_t TAG_END = 0x7F7F;

// File entry flags.
constexpr uint8_t FE_SHARED = 1;
constexpr uint8_t FE_FONT = 2;
constexpr uint8_t FE_SELFREG = 4;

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

// The record an installer patches in the executable's file: the marker "wwgT)H" and the block's
// file offset (0: no block attached), ten bytes with no padding.
#pragma pack(push, 1)
struct DataLocatorRecord {
  char Marker[6];
  uint32_t Offset;
};
#pragma pack(pop)
static_assert(sizeof(DataLocatorRecord) == 10);

extern volatile DataLocatorRecord DataLocator;

// Staging buffer of one record's texts while a chunk is read.
constexpr uint32_t STAGING_SIZE = 520;
// The fewest bytes one record takes in its chunk: two lengths and the flags byte for a file,
// two lengths for a shortcut, the root and one length for a registry key.
constexpr uint32_t MIN_FILE_RECORD = 5;
constexpr uint32_t MIN_SHORTCUT_RECORD = 4;
constexpr uint32_t MIN_REGKEY_RECORD = 6;
// Spare slots of RegKeys for the TAG_REGKEY chunks that follow TAG_REGKEYS.
constexpr uint32_t REGKEY_SPARE_SLOTS = 3;

// Reads the block appended to the running executable into UninstallData. 1 when the stream was
// read whole up to TAG_END; 0 otherwise, after showing the message a damaged block or lack of
// memory calls for (no block, or the file not opening, shows nothing).
int LoadUninstallData();
// Frees every loaded list and the message table; the counts keep their values.
void ReleaseUninstallData();
