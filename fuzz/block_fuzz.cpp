// SPDX-License-Identifier: MIT
// Any bytes as an uninstall data block, read the two ways there are: by `tidalix dump`'s reader and
// by the uninstaller's own loader, on a machine made once per process. The reader's verdict
// (loading succeeds or not) and what it says the loader holds must be what the loader does. The
// same bytes as a template for `tidalix pack` are refused with a reason, or take a block that
// reads back as it was written.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "data/uninstall_data.h"
#include "platform/core/machine.h"
#include "platform/core/process.h"
#include "shell/shell.h"
#include "tools/tidalix/block.h"
#include "tools/tidalix/pack.h"
#include "fuzz/uninstaller_machine.h"
#include "windows.h"

namespace {

bool Setup() {
  fuzzing::StartUninstallerOnFreshMachine("block_fuzz");
  return true;
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The loader keeps texts as C strings.
bool Same(const char* loaded, const std::string& read) { return std::strcmp(loaded, read.c_str()) == 0; }

// What the loader holds against what the reader says it would hold.
void Compare(const tidalix::BlockContent& c) {
  char** list = UninstallData.Messages.List;
  size_t slots = 0;
  if (list != nullptr)
    for (; list[slots] != nullptr; ++slots)
      if (slots >= c.texts.size() || !Same(list[slots], c.texts[slots])) abort();
  if (slots != c.texts.size()) abort();
  if (UninstallData.FileCount != c.files.size() || UninstallData.ShortcutCount != c.shortcuts.size() ||
      UninstallData.RegKeyCount != c.keys.size())
    abort();
  for (size_t i = 0; i < c.files.size(); ++i) {
    const FileEntry* e = UninstallData.Files[i];
    if (!Same(e->Folder, c.files[i].folder) || !Same(e->Name, c.files[i].name) || e->Flags != c.files[i].flags) abort();
  }
  for (size_t i = 0; i < c.shortcuts.size(); ++i) {
    const ShortcutEntry* e = UninstallData.Shortcuts[i];
    if (!Same(e->Folder, c.shortcuts[i].folder) || !Same(e->Name, c.shortcuts[i].name)) abort();
  }
  for (size_t i = 0; i < c.keys.size(); ++i) {
    const RegKeyEntry* e = UninstallData.RegKeys[i];
    if (e->Root != c.keys[i].root || !Same(e->SubKey, c.keys[i].subkey)) abort();
  }
}

// The block attached to every template, and its encoding, made once.
const tidalix::BlockContent& TemplateContent() {
  static const tidalix::BlockContent content = [] {
    tidalix::BlockContent c;
    c.texts = {"Remove %s?", "Done."};
    c.files = {{".", "TOOL.EXE", 1}, {".", "", 0}};
    c.keys = {{0x80000002, "Software\\Sample Tools"}};
    return c;
  }();
  return content;
}

void AsTemplate(const std::string& bytes) {
  const tidalix::BlockContent& content = TemplateContent();
  static const std::string encoded = tidalix::EncodeBlock(content);
  std::string packed, error;
  if (!tidalix::AttachBlock(bytes, encoded, &packed, &error)) {
    if (error.rfind("template: ", 0) != 0) abort();
    return;
  }
  tidalix::BlockReport r = tidalix::ReadBlock(packed, nullptr, 1252);
  if (!r.ok || r.content.texts != content.texts || r.content.files.size() != content.files.size() ||
      r.content.keys.size() != 1 || r.content.keys[0].subkey != content.keys[0].subkey)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  std::string bytes(reinterpret_cast<const char*>(data), size);

  // The bytes as a whole file, as dump reads any file it is given.
  tidalix::BlockReport whole = tidalix::ReadBlock(bytes, nullptr, 1252);
  if (!whole.ok && whole.failure.empty()) abort();

  // The bytes as the block of an executable whose locator points at them.
  const std::string program = "MZ fuzzed program image ";
  std::string image = program + std::string(tidalix::kMarker, tidalix::kMarkerSize) +
                      Le32(static_cast<uint32_t>(program.size() + 10)) + bytes;
  tidalix::BlockReport r = tidalix::ReadBlock(image, nullptr, 1252);
  if (!r.ok && r.failure.empty()) abort();
  fuzzing::SetProgramImage(image);
  DataLocator.Offset = static_cast<uint32_t>(program.size() + 10);
  int loaded = LoadUninstallData();
  if (loaded != (r.ok ? 1 : 0)) abort();
  if (loaded == 1) Compare(r.content);
  ReleaseUninstallData();
  UninstallData = UninstallDataBlock{};

  AsTemplate(bytes);
  return 0;
}
