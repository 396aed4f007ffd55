// SPDX-License-Identifier: MIT
// Fuzzes the manifest reader and what pack builds from a manifest: any input is either refused
// with a message or gives a block that reads back, entry for entry, the way the uninstaller's
// loader reads it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/tidalix/block.h"
#include "tools/tidalix/manifest.h"
#include "tools/tidalix/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tidalix::Manifest m;
  std::string error;
  if (!tidalix::ParseManifest(text, &m, &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const tidalix::Placeholders values = {{"Windows", "C:\\WINNT"},
                                        {"System", "C:\\WINNT\\System32"},
                                        {"Desktop", "C:\\WINNT\\Profiles\\User\\Desktop"},
                                        {"Fonts", "C:\\WINNT\\Fonts"},
                                        {"Programs", "C:\\WINNT\\Profiles\\User\\Start Menu\\Programs"},
                                        {"StartMenu", "C:\\WINNT\\Profiles\\User\\Start Menu"},
                                        {"ProgramFiles", "C:\\Program Files"},
                                        {"bin", "/bin"}};
  tidalix::BlockContent content;
  for (bool keepOrder : {false, true}) {
    if (!tidalix::BuildBlockContent(m, values, "C:\\Program Files\\P", 1252, 1252, keepOrder, &content, &error)) {
      if (error.empty()) std::abort();
      continue;
    }
    std::string image = std::string("wwgT)H") + std::string(4, '\0');
    std::string packed;
    if (!tidalix::AttachBlock(image, tidalix::EncodeBlock(content), &packed, &error)) std::abort();
    tidalix::BlockReport r = tidalix::ReadBlock(packed, nullptr, 1252);
    if (!r.ok || r.content.texts != content.texts || r.content.files.size() != content.files.size() ||
        r.content.shortcuts.size() != content.shortcuts.size() || r.content.keys.size() != content.keys.size())
      std::abort();
    for (size_t i = 0; i < content.files.size(); ++i)
      if (r.content.files[i].folder != content.files[i].folder || r.content.files[i].name != content.files[i].name ||
          r.content.files[i].flags != content.files[i].flags)
        std::abort();
  }
  return 0;
}
