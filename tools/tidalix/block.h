// SPDX-License-Identifier: MIT
// The uninstall data block as bytes: writing the typical block an installer appends, reading a
// block back chunk by chunk the way the uninstaller's loader reads it, and the DataLocator in an
// executable's file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/block_format.h"

namespace tidalix {

struct BlockFile {
  std::string folder;  // "." or ".\Sub" relative to the install folder, else absolute
  std::string name;    // empty: the entry stands for the folder itself
  uint8_t flags = 0;   // FE_SHARED, FE_FONT, FE_SELFREG
};

struct BlockShortcut {
  std::string folder;
  std::string name;
};

struct BlockKey {
  uint32_t root = 0;  // 0x80000002 is HKEY_LOCAL_MACHINE
  std::string subkey;
};

// Everything a block carries; texts are bytes of the target code page.
struct BlockContent {
  std::vector<std::string> texts;  // list 0, slots 0 up
  std::vector<BlockFile> files;
  std::vector<BlockShortcut> shortcuts;
  std::vector<BlockKey> keys;
};

// The file entries of a block as the writer asks for them, one at a time in block order, so that
// a block of a million files is never held as strings.
struct BlockFileSource {
  size_t count = 0;
  // Makes the entry `k` (0 <= k < count) in `out`; false when it cannot be made.
  std::function<bool(size_t k, BlockFile* out)> at;
};
// The entries of `content.files`.
BlockFileSource FilesOf(const BlockContent& content);

// Appends the typical block (as EncodeBlock) to `out`, its files taken from `files` in place of
// `content.files`: the block is written straight into what it is attached to. False when an
// entry cannot be made; `out` is then cut back to what it held.
bool AppendBlock(const BlockContent& content, const BlockFileSource& files, std::string* out);

// The typical block: TAG_MESSAGES (one list), TAG_REGKEYS with count 0, TAG_FILES,
// TAG_SHORTCUTS, one TAG_REGKEY per key, TAG_END. With more keys than the loader's spare slots
// (REGKEY_SPARE_SLOTS) all of them go into TAG_REGKEYS instead. Lengths must already be checked (16-bit texts).
std::string EncodeBlock(const BlockContent& content);

// The marker of the DataLocator, followed by the 4-byte offset of the block.
inline constexpr char kMarker[] = {BLOCK_MARKER_CHARS, '\0'};
inline constexpr size_t kMarkerSize = BLOCK_MARKER_SIZE;
static_assert(sizeof kMarker == kMarkerSize + 1);

// Offsets of every occurrence of the marker in `image`.
std::vector<size_t> FindMarkers(const std::string& image);

// What reading a block found: one entry per chunk, and whether loading would succeed.
struct ChunkReport {
  uint64_t offset = 0;  // of the header
  uint32_t tag = 0;     // the whole 32-bit tag
  uint32_t length = 0;
  std::string name;                // TAG_... or "unknown"
  std::vector<std::string> lines;  // decoded content, texts as converted by `toUtf8`
};

struct BlockReport {
  uint32_t locatorOffset = 0;  // the offset the DataLocator holds
  bool attached = false;       // a nonzero offset
  std::vector<ChunkReport> chunks;
  bool ok = false;                    // loading would reach TAG_END
  std::string failure;                // where and why loading would fail
  std::vector<std::string> warnings;  // readable but outside what a writer produces
  BlockContent content;               // what the loader would hold (texts as stored)
};

// Reads the block of an executable image: the DataLocator (the marker must occur exactly once),
// then the chunks from its offset, with the loader's rules. `toUtf8` converts a stored text for
// display.
BlockReport ReadBlock(const std::string& image, std::string (*toUtf8)(const std::string&, unsigned), unsigned codepage);

// Reads the chunks of a block that starts at `offset` of `image`.
void ReadChunks(const std::string& image, uint64_t offset, std::string (*toUtf8)(const std::string&, unsigned),
                unsigned codepage, BlockReport* report);

// The name of a predefined root key value ("HKEY_LOCAL_MACHINE"), or "" for none.
std::string RootName(uint32_t root);
// The value of a root key name (long or short form); 0 for an unknown name.
uint32_t RootValue(const std::string& name);

}  // namespace tidalix
