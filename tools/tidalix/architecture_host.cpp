// SPDX-License-Identifier: MIT
// The host build's answers (see architecture.h): a machine has one view of its files and of its
// registry, and its programs are the host's own, so a product of either architecture installs
// into that one view; its registry holds the Uninstall keys where a 64-bit Windows's does, and
// the list reads each as it is stored.
#include "tools/tidalix/architecture.h"

#include "tools/tidalix/machine_access.h"

namespace tidalix {

bool TakesArchitecture(const std::string& architecture, std::string* error) { return true; }

std::vector<UninstallPlace> UninstallPlaces() {
  return {{kHKLM, kUninstallKey, 0},
          {kHKLM, "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0},
          {kHKCU, kUninstallKey, 0}};
}

}  // namespace tidalix
