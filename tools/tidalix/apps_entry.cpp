// SPDX-License-Identifier: MIT
// The values of the product's Uninstall key (see apps_entry.h).
#include "tools/tidalix/apps_entry.h"

#include <cstdio>
#include <tuple>

#include "tools/tidalix/computer.h"
#include "windows.h"

namespace tidalix {
namespace {

// The switch that has the uninstaller run unattended, with no box at all.
constexpr char kQuietSwitch[] = " /S";

// The closing NUL is part of the data, so it counts in the value's size.
UninstallValue Text(const char* name, const std::string& text) { return {name, REG_SZ, text + '\0'}; }

// Stores the low byte first whatever the host's byte order: 0x834A becomes 4A 83 00 00.
UninstallValue Dword(const char* name, uint32_t value) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return {name, REG_DWORD, data};
}

}  // namespace

// `exe` must be a full path with a backslash, since the install folder is cut from it.
bool UninstallValues(const Manifest& m, const std::string& exe, uint32_t kb, std::vector<UninstallValue>* out,
                     std::string* error) {
  // All four texts are converted before `out` is touched, so a failure leaves the caller's list as
  // it was.
  unsigned cp = MachineCodepage();
  std::string product, version, publisher, url;
  for (auto [field, utf8, ansi] : {std::tuple{"product", &m.product, &product},
                                   {"version", &m.version, &version},
                                   {"publisher", &m.publisher, &publisher},
                                   {"url", &m.url, &url}}) {
    if (ToAnsi(*utf8, cp, ansi)) continue;
    *error = std::string(field) + ": the machine's code page cannot represent \"" + *utf8 + "\"";
    return false;
  }
  // With a blank in the path, the quotes keep the program apart from its arguments; the quiet
  // switch is later added outside them. DisplayIcon takes the bare path instead.
  std::string command = exe.find(' ') != std::string::npos ? "\"" + exe + "\"" : exe;
  size_t cut = exe.find_last_of('\\');
  // In C:\UNINST.EXE the last backslash is at index 2, and the folder keeps it: "C:\" is the root,
  // while "C:" would mean the drive's current folder.
  std::string folder = cut == 2 ? exe.substr(0, 3) : exe.substr(0, cut);
  out->clear();
  out->push_back(Text("DisplayName", product));
  out->push_back(Text("UninstallString", command));
  out->push_back(Text("DisplayIcon", exe + ",0"));
  out->push_back(Text("QuietUninstallString", command + kQuietSwitch));
  out->push_back(Text("InstallLocation", folder));
  // The three optional names here must match the list in DroppedValues, which reports those left
  // out so that old ones can be removed.
  if (!version.empty()) out->push_back(Text("DisplayVersion", version));
  if (!publisher.empty()) out->push_back(Text("Publisher", publisher));
  if (!url.empty()) out->push_back(Text("URLInfoAbout", url));
  out->push_back(Dword("EstimatedSize", kb));
  // The uninstaller only removes: the list offers no Modify and no Repair for the product.
  out->push_back(Dword("NoModify", 1));
  out->push_back(Dword("NoRepair", 1));
  return true;
}

std::vector<std::string> DroppedValues(const std::vector<UninstallValue>& values) {
  std::vector<std::string> dropped;
  for (const char* name : {"DisplayVersion", "Publisher", "URLInfoAbout"}) {
    bool given = false;
    // Goes by name alone; the data is not looked at.
    for (const UninstallValue& v : values) given = given || v.name == name;
    if (!given) dropped.push_back(name);
  }
  return dropped;
}

uint32_t InstalledKb(const BlockContent& block, const std::string& exeFolder, uint64_t exeBytes) {
  return InstalledKb(FilesOf(block), exeFolder, exeBytes);
}

uint32_t InstalledKb(const BlockFileSource& files, const std::string& exeFolder, uint64_t exeBytes) {
  // Summed in 64 bits, so that files of more than 4 GB in total do not wrap before the division.
  uint64_t bytes = exeBytes;
  BlockFile f;
  for (size_t k = 0; k < files.count; ++k) {
    // An entry that cannot be fetched is skipped, so it adds nothing to the size and does not stop
    // the count.
    if (!files.at(k, &f)) continue;
    if (f.name.empty()) continue;  // a folder entry
    std::string folder = f.folder;
    // Only the dot is replaced: ".\Docs" below "C:\Tool Folder" becomes "C:\Tool Folder\Docs".
    if (!folder.empty() && folder[0] == '.') folder = exeFolder + folder.substr(1);
    bytes += FileBytes(folder.empty() || folder.back() == '\\' ? folder + f.name : folder + "\\" + f.name);
  }
  // Adding 1023 rounds up: 3100 bytes give 4123 / 1024 = 4. A total too large for the registry's
  // DWORD is held at its maximum instead of wrapping.
  uint64_t kb = (bytes + 1023) / 1024;
  return kb > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(kb);
}

std::string ValueText(const UninstallValue& v, unsigned codepage) {
  // A DWORD whose data is not four bytes long falls through and is shown as text.
  if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t value = 0;
    // Without the cast to unsigned char, a byte such as 0x83 could be sign-extended and set all
    // the higher bits.
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(v.data[i])) << (8 * i);
    char text[20];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return text;
  }
  // Cuts at the first NUL, so the stored terminator is not shown; data without one is shown whole.
  return "\"" + ToUtf8(v.data.substr(0, v.data.find('\0')), codepage) + "\"";
}

}  // namespace tidalix
