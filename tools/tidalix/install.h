// SPDX-License-Identifier: MIT
// `tidalix install` as a function: everything is checked before anything changes, and a step that
// fails has every change before it taken back, newest first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/tidalix/manifest.h"

namespace tidalix {

struct InstallReport {
  std::vector<std::string> done;    // what the install did, in order (machine's code page)
  std::string failure;              // what failed and why ("" when nothing did)
  bool checked = false;             // the checks passed, so the machine may have been changed
  bool over = false;                // the product was installed already: the install went over it
  std::vector<std::string> undone;  // what was taken back, newest first
  std::vector<std::string> stuck;   // what could not be taken back (the machine is then not as before)
};

struct InstallOptions {
  // Placeholder values that replace the computer's own ({bin}, in tests).
  Placeholders placeholders;
  // The uninstaller without a block ("": the one built beside the tool).
  std::string templatePath;
  // The folder the installer's user chose (UTF-8, absolute), in place of the manifest's
  // installFolder; "" = the manifest's.
  std::string installFolder;
  // Called before each change to the machine, with what it is about to do (tests).
  std::function<void(const std::string& step)> beforeChange;
};

// Installs the product into the current computer. False when a check or a step failed; then the
// machine is as it was before unless `stuck` says otherwise.
bool InstallProduct(const Manifest& manifest, const InstallOptions& options, InstallReport* report);

}  // namespace tidalix
