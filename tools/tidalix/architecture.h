// SPDX-License-Identifier: MIT
// Which build of the tool installs a product, which uninstaller it packs, and where the list of
// installed programs is kept. A manifest names the architecture of its product's programs; on a
// 64-bit Windows a 32-bit and a 64-bit program see different views of Program Files, the system
// folder and HKEY_LOCAL_MACHINE\Software, so a product's files, keys, shared-file counts and
// servers land in its own view only when a tool of its architecture installs them. A machine has
// one view of each: the host build takes either architecture (docs/manifest.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tidalix {

// Whether this build of the tool installs and packs a product of `architecture` ("x86", "x64");
// false with the reason, naming the build to use, when it does not.
bool TakesArchitecture(const std::string& architecture, std::string* error);

// The architecture of a Windows program from its PE header: "x86", "x64", another machine as
// "machine 0x1C4", or "" when the image is no Windows program (the machine's programs are not).
std::string ImageArchitecture(const std::string& image);

// Whether the uninstaller template `image` (read from `templatePath`) is a program of the
// product's `architecture`; one that is no Windows program, as the machine's, fits either.
bool TemplateFits(const std::string& architecture, const std::string& image, const std::string& templatePath,
                  std::string* error);

// A key whose subkeys the list of installed programs shows: below `root`, opened with `view`
// added to its access (a registry view of a 64-bit Windows, or 0).
struct UninstallPlace {
  uint32_t root = 0;
  std::string subkey;
  uint32_t view = 0;
};
// Every one on this computer, in the order the list reads them: the machine's (64-bit) view of
// HKEY_LOCAL_MACHINE, its 32-bit view where there is one, HKEY_CURRENT_USER.
std::vector<UninstallPlace> UninstallPlaces();

}  // namespace tidalix
