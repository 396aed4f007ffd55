// `tidalix pack`: the uninstaller template with the data block of a manifest attached, written
// into a machine. The block lists what the install puts in place, checked against what the
// uninstaller can take.
#pragma once

#include <string>
#include <vector>

#include "tools/tidalix/block.h"
#include "tools/tidalix/manifest.h"

namespace tidalix {

struct PackOptions {
  std::string out;           // Windows path of the uninstaller to write (UTF-8)
  std::string templatePath;  // host path; "" = remover beside the tidalix executable
  unsigned codepage = 0;     // of the texts; 0 = the manifest's, else the machine's
  bool keepOrder = false;    // files in manifest order, no folder entries added
  bool force = false;        // may replace a file of the Windows or System folder
};

// The block content for a manifest whose uninstaller sits in `installFolder` (a Windows path in
// the machine's code page, as found on disk): texts in `textCodepage`, paths in `pathCodepage`. Refuses, naming the entry, what the
// uninstaller could not take.
bool BuildBlockContent(const Manifest& manifest, const Placeholders& values, const std::string& installFolder,
                       unsigned textCodepage, unsigned pathCodepage, bool keepOrder, BlockContent* out,
                       std::string* error);

// The template with the block attached: the marker must occur exactly once and the template must
// carry no block yet.
bool AttachBlock(const std::string& templateImage, const std::string& block, std::string* out, std::string* error);

// The whole pack into the current machine. A file of the Windows or System folder (the command
// interpreter among them) is replaced only with `force`; without it, nothing changes.
bool Pack(const Manifest& manifest, const PackOptions& options, std::string* error);

int PackCommand(const std::string& manifestPath, const std::string& machine, const PackOptions& options);

}  // namespace tidalix
