// SPDX-License-Identifier: MIT
// The product's entry in the list of installed programs (the Apps list of Settings, Add or Remove
// Programs before it): the values of its Uninstall key, as the install and `pack` write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tidalix/block.h"
#include "tools/tidalix/manifest.h"

namespace tidalix {

// One value of the Uninstall key: its data as the registry stores it (a text with its NUL, a
// DWORD's four bytes, low byte first).
struct UninstallValue {
  std::string name;
  uint32_t type = 0;
  std::string data;
};

// The values for a product whose uninstaller is `exe` (a Windows path in the machine's code page,
// its folder as found on disk, which is the install folder), what it installed taking `kb`:
// DisplayName, UninstallString (the uninstaller, in double quotes when it holds a blank),
// DisplayIcon, QuietUninstallString (the same with the switch of the run that shows no box),
// InstallLocation, DisplayVersion, Publisher and URLInfoAbout (each when the manifest gives it),
// EstimatedSize, NoModify and NoRepair. False, naming the field, when the machine's code page
// cannot represent one of the manifest's texts.
bool UninstallValues(const Manifest& m, const std::string& exe, uint32_t kb, std::vector<UninstallValue>* out,
                     std::string* error);

// The values of the entry that only some manifests give (DisplayVersion, Publisher, URLInfoAbout)
// and `values` lacks: an entry an earlier version wrote loses them, or it would show what this
// version no longer says.
std::vector<std::string> DroppedValues(const std::vector<UninstallValue>& values);

// What the product installed, in KB rounded up: the files the uninstaller's block lists as they
// are on the computer now (".\" ones below the uninstaller's folder `exeFolder`; one that is not
// there counts nothing), and the uninstaller itself, of `exeBytes`.
uint32_t InstalledKb(const BlockContent& block, const std::string& exeFolder, uint64_t exeBytes);
// The same of the files `files` gives.
uint32_t InstalledKb(const BlockFileSource& files, const std::string& exeFolder, uint64_t exeBytes);

// A value as `pack --dry-run` shows it, texts in UTF-8: "text" or dword:0000000A.
std::string ValueText(const UninstallValue& v, unsigned codepage);

}  // namespace tidalix
