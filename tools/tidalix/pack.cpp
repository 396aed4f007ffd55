// Packing the uninstaller (see pack.h).
#include "tools/tidalix/pack.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/tidalix/machine_access.h"

namespace tidalix {
namespace {

constexpr size_t kMaxText = 65535;
constexpr size_t kMaxEntryTexts = 518;  // folder and name of one entry together
constexpr size_t kMaxSubkey = 519;
constexpr size_t kMaxPath = 259;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

size_t Depth(const std::string& path) {
  return static_cast<size_t>(std::count(path.begin(), path.end(), '\\')) + (path.size() > 3 ? 1 : 0);
}

// The folder as the uninstaller composes it: a folder starting with a dot is the install folder
// (with its backslash) followed by what comes after ".\".
std::string Resolved(const std::string& folder, const std::string& installWithSep) {
  if (!folder.empty() && folder[0] == '.') return installWithSep + (folder.size() > 1 && folder[1] == '\\' ? folder.substr(2) : "");
  return folder;
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

// Why replacing the existing file `windowsPath` (UTF-8, as found on disk) would harm the computer
// rather than the product: "" for a file outside the Windows and System folders.
std::string SystemFile(const std::string& windowsPath) {
  Placeholders p = MachinePlaceholders();
  std::string interpreter = MachineIsNT() ? p["System"] + "\\CMD.EXE" : p["Windows"] + "\\COMMAND.COM";
  if (EqualNoCase(windowsPath, interpreter)) return "is the command interpreter of the computer";
  std::string folder = windowsPath.substr(0, windowsPath.find_last_of('\\'));
  if (EqualNoCase(folder, p["System"])) return "is a system file (in the System folder)";
  if (EqualNoCase(folder, p["Windows"])) return "is a system file (in the Windows folder)";
  return "";
}

}  // namespace

bool BuildBlockContent(const Manifest& m, const Placeholders& values, const std::string& installFolder,
                       unsigned textCp, unsigned pathCp, bool keepOrder, BlockContent* out, std::string* error) {
  BlockContent c;
  for (int s = 0; s < 11; ++s) {
    std::string ansi;
    std::string where = std::string("texts.") + kTextSlots[s];
    if (!ToAnsi(m.texts[s], textCp, &ansi))
      return Fail(error, where + ": code page " + std::to_string(textCp) + " cannot represent this text");
    if (ansi.size() > kMaxText)
      return Fail(error, where + ": " + std::to_string(ansi.size()) + " bytes, more than a text can hold (65,535)");
    c.texts.push_back(ansi);
  }
  std::string installWithSep = installFolder;
  if (installWithSep.empty() || installWithSep.back() != '\\') installWithSep += '\\';

  auto path = [&](const std::string& where, const std::string& text, std::string* ansi) {
    std::string expanded;
    if (!ExpandPlaceholders(text, values, false, &expanded, error)) return Fail(error, where + ": " + *error);
    if (!ToAnsi(expanded, pathCp, ansi))
      return Fail(error, where + ": code page " + std::to_string(pathCp) + " cannot represent \"" + expanded + "\"");
    return true;
  };
  auto checkEntry = [&](const std::string& where, const std::string& folder, const std::string& name,
                        const std::string& full) {
    if (folder.size() + name.size() > kMaxEntryTexts)
      return Fail(error, where + ": folder and name take " + std::to_string(folder.size() + name.size()) +
                             " bytes together, more than the uninstaller takes (518)");
    if (full.size() > kMaxPath)
      return Fail(error, where + ": the path \"" + full + "\" would be " + std::to_string(full.size()) +
                             " characters, more than 259");
    return true;
  };

  struct Item {
    BlockFile file;
    std::string folderPath;  // resolved, for ordering
    size_t index;
  };
  std::vector<Item> items;
  std::set<std::string> created;  // relative folders the install makes, ".\A" and ".\A\B"
  for (size_t i = 0; i < m.files.size(); ++i) {
    const ManifestFile& f = m.files[i];
    std::string where = "files[" + std::to_string(i) + "] (" + f.name + ")";
    BlockFile b;
    b.flags = f.flags;
    if (!path(where, f.folder, &b.folder) || !path(where, f.name, &b.name)) return false;
    if (b.folder[0] != '.' && (b.folder.size() < 3 || b.folder[1] != ':' || b.folder[2] != '\\'))
      return Fail(error, where + ": folder \"" + b.folder + "\" is neither relative (\".\\...\") nor absolute (\"C:\\...\")");
    std::string folderPath = Resolved(b.folder, installWithSep);
    if (!checkEntry(where, b.folder, b.name, Joined(folderPath, b.name))) return false;
    if (b.folder.size() > 2 && b.folder[0] == '.') {
      for (size_t cut = b.folder.find('\\', 2); ; cut = b.folder.find('\\', cut + 1)) {
        created.insert(b.folder.substr(0, cut));
        if (cut == std::string::npos) break;
      }
    }
    if (folderPath.size() > 3 && folderPath.back() == '\\') folderPath.pop_back();
    items.push_back({b, folderPath, i});
  }
  if (!keepOrder) {
    for (const std::string& folder : created) {
      std::string folderPath = Resolved(folder, installWithSep);
      if (!checkEntry("folder " + folder, folder, "", folderPath)) return false;
      items.push_back({{folder, "", 0}, folderPath, m.files.size()});
    }
    // Deepest folder first; within a folder the files in manifest order, then the folder itself.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      size_t da = Depth(a.folderPath), db = Depth(b.folderPath);
      if (da != db) return da > db;
      int cmp = a.folderPath.compare(b.folderPath);
      if (cmp != 0) return cmp < 0;
      return a.index < b.index;
    });
  }
  for (const Item& it : items) c.files.push_back(it.file);

  for (size_t i = 0; i < m.shortcuts.size(); ++i) {
    const ManifestShortcut& s = m.shortcuts[i];
    std::string where = "shortcuts[" + std::to_string(i) + "] (" + s.name + ")";
    BlockShortcut b;
    if (!path(where, s.folder, &b.folder) || !path(where, s.name, &b.name)) return false;
    if (b.folder.size() < 3 || b.folder[1] != ':' || b.folder[2] != '\\')
      return Fail(error, where + ": folder \"" + b.folder + "\" is not absolute");
    if (!checkEntry(where, b.folder, b.name, Joined(b.folder, b.name))) return false;
    c.shortcuts.push_back(b);
  }

  auto key = [&](const std::string& where, uint32_t root, const std::string& subkey) {
    std::string ansi;
    if (!ToAnsi(subkey, pathCp, &ansi))
      return Fail(error, where + ": code page " + std::to_string(pathCp) + " cannot represent the subkey");
    if (ansi.size() > kMaxSubkey)
      return Fail(error, where + ": subkey of " + std::to_string(ansi.size()) + " bytes, more than the uninstaller takes (519)");
    c.keys.push_back({root, ansi});
    return true;
  };
  if (!key("uninstallKey", kHKLM, std::string(kUninstallKey) + "\\" + m.uninstallKey)) return false;
  for (size_t i = 0; i < m.registry.size(); ++i) {
    const ManifestKey& k = m.registry[i];
    if (!k.removeOnUninstall) continue;
    if (!key("registry[" + std::to_string(i) + "] (" + k.subkey + ")", k.rootValue, k.subkey)) return false;
  }
  *out = c;
  return true;
}

bool AttachBlock(const std::string& image, const std::string& block, std::string* out, std::string* error) {
  std::vector<size_t> markers = FindMarkers(image);
  if (markers.size() != 1)
    return Fail(error, "template: the marker \"wwgT)H\" occurs " + std::to_string(markers.size()) +
                           " times; it must occur exactly once");
  size_t at = markers[0] + kMarkerSize;
  if (at + 4 > image.size()) return Fail(error, "template: the file ends inside the DataLocator");
  if (image[at] || image[at + 1] || image[at + 2] || image[at + 3])
    return Fail(error, "template: already carries a data block (its offset is not 0)");
  if (image.size() > 0xFFFFFFFFu - block.size()) return Fail(error, "template: too large for a 32-bit offset");
  uint32_t offset = static_cast<uint32_t>(image.size());
  *out = image;
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  out->append(block);
  return true;
}

bool Pack(const Manifest& m, const PackOptions& o, std::string* error) {
  unsigned machineCp = MachineCodepage();
  unsigned textCp = o.codepage ? o.codepage : m.codepage ? m.codepage : machineCp;
  if (!KnownCodepage(textCp)) return Fail(error, "code page " + std::to_string(textCp) + " is not known");
  std::string outAnsi;
  if (!ToAnsi(o.out, machineCp, &outAnsi))
    return Fail(error, "--out: the machine's code page cannot represent \"" + o.out + "\"");
  // Either separator, "." and ".." as anywhere else a Windows path is taken; then one form of it.
  bool absolute = outAnsi.size() >= 4 && outAnsi[1] == ':' && (outAnsi[2] == '\\' || outAnsi[2] == '/');
  if (absolute && !NormalizeWindowsPath(outAnsi, &outAnsi)) absolute = false;
  size_t cut = outAnsi.find_last_of('\\');
  if (!absolute || cut == std::string::npos || cut + 1 == outAnsi.size())
    return Fail(error, "--out \"" + o.out + "\": must be an absolute Windows path of a file (C:\\FOLDER\\UNINST.EXE)");
  std::string folder = cut == 2 ? outAnsi.substr(0, 3) : outAnsi.substr(0, cut);
  MachineFile existing;
  if (!o.force && LookUp(outAnsi, &existing, nullptr) && existing.exists && !existing.isDirectory) {
    std::string found = ToUtf8(existing.windows, machineCp), why = SystemFile(found);
    if (!why.empty()) return Fail(error, "--out " + found + ": " + why + "; --force replaces it anyway");
  }
  std::vector<std::string> made;
  if (!MakeFolders(folder, &made, error)) return false;
  MachineFile where;
  if (!LookUp(folder, &where, error)) return false;
  BlockContent content;
  if (!BuildBlockContent(m, MachinePlaceholders(), where.windows, textCp, machineCp, o.keepOrder, &content,
                         error))
    return false;
  std::string templatePath = o.templatePath.empty() ? DefaultTemplatePath() : o.templatePath;
  std::string image, packed;
  if (!ReadHostFile(templatePath, &image, error)) return false;
  if (!AttachBlock(image, EncodeBlock(content), &packed, error)) return false;
  return WriteMachineFile(outAnsi, packed, true, error);
}

int PackCommand(const std::string& manifestPath, const std::string& machine, const PackOptions& o) {
  std::string error;
  Manifest m;
  if (!OpenMachine(machine, &error) || !LoadManifest(manifestPath, &m, &error) || !Pack(m, o, &error)) {
    std::fprintf(stderr, "tidalix pack: %s\n", error.c_str());
    return 1;
  }
  std::printf("packed %s\n", o.out.c_str());
  return 0;
}

}  // namespace tidalix
