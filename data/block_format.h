// SPDX-License-Identifier: MIT
// The uninstall data block's format as bytes: chunk tags, file entry flags, the marker of the
// record that locates the block, and the limits the loader holds records to. The uninstaller's
// loader and the tools that write and read blocks both take them from here.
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

// The marker that starts the locator record in the executable's file. It must occur exactly once
// in the uninstaller's file, so it stands here as a list of characters for the record's
// initializer to spell out: a named constant would be written again into the debug information
// of every file that includes this header.
#define BLOCK_MARKER_CHARS 'w', 'w', 'g', 'T', ')', 'H'
constexpr uint32_t BLOCK_MARKER_SIZE = 6;

// Staging buffer of one record's texts while a chunk is read.
constexpr uint32_t STAGING_SIZE = 520;
// The fewest bytes one record takes in its chunk: two lengths and the flags byte for a file,
// two lengths for a shortcut, the root and one length for a registry key.
constexpr uint32_t MIN_FILE_RECORD = 5;
constexpr uint32_t MIN_SHORTCUT_RECORD = 4;
constexpr uint32_t MIN_REGKEY_RECORD = 6;
// Spare slots of RegKeys for the TAG_REGKEY chunks that follow TAG_REGKEYS.
constexpr uint32_t REGKEY_SPARE_SLOTS = 3;
