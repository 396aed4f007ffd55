// SPDX-License-Identifier: MIT
// Packing the uninstaller (see pack.h).
#include "tools/tidalix/pack.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "tools/tidalix/architecture.h"
#include "tools/tidalix/default_texts.h"
#include "tools/tidalix/host_file.h"
#include "tools/tidalix/machine_access.h"
#include "windows.h"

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
  if (!folder.empty() && folder[0] == '.')
    return installWithSep + (folder.size() > 1 && folder[1] == '\\' ? folder.substr(2) : "");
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

bool PlanBlock(const Manifest& m, const Placeholders& values, const std::string& installFolder, unsigned textCp,
               unsigned pathCp, bool keepOrder, BlockContent* out, BlockFiles* files, std::string* error,
               const std::vector<std::string>* texts) {
  const std::vector<std::string>& given = texts != nullptr ? *texts : m.texts;
  BlockContent c;
  const TextLanguage* language = FindTextLanguage(ComputerLanguage());
  for (int s = 0; s < 11; ++s) {
    std::string ansi;
    std::string where = std::string("texts.") + kTextSlots[s];
    if (given[s].empty()) {
      // Left out: the built-in text, never a blank box or button.
      if (!ToAnsi(DefaultText(*language, s, m.product), textCp, &ansi))
        return Fail(error, where + ": left out, and code page " + std::to_string(textCp) +
                               " cannot represent the built-in text of the language " + language->code +
                               "; give the text, or take the built-in texts of another language");
      c.texts.push_back(ansi);
      continue;
    }
    if (!ToAnsi(given[s], textCp, &ansi))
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

  // Each folder of the table is expanded and checked once, at its first file; its files are
  // checked one by one and kept as their index alone.
  BlockFiles b;
  b.manifest = &m;
  b.values = values;
  b.pathCp = pathCp;
  const size_t n = m.files.size();
  b.folders.assign(m.files.folderCount(), std::string());
  std::vector<std::string> folderPaths(m.files.folderCount());  // resolved, for ordering
  std::vector<bool> seen(m.files.folderCount(), false);
  std::set<std::string> created;  // relative folders the install makes, ".\A" and ".\A\B"
  for (size_t i = 0; i < n; ++i) {
    std::string name = m.files.name(i), where = "files[" + std::to_string(i) + "] (" + name + ")";
    uint32_t k = m.files.folderOf(i);
    if (!seen[k]) {
      seen[k] = true;
      std::string& folder = b.folders[k];
      if (!path(where, m.files.folder(k), &folder)) return false;
      if (folder[0] != '.' && (folder.size() < 3 || folder[1] != ':' || folder[2] != '\\'))
        return Fail(error,
                    where + ": folder \"" + folder + "\" is neither relative (\".\\...\") nor absolute (\"C:\\...\")");
      folderPaths[k] = Resolved(folder, installWithSep);
      if (folder.size() > 2 && folder[0] == '.') {
        for (size_t cut = folder.find('\\', 2);; cut = folder.find('\\', cut + 1)) {
          created.insert(folder.substr(0, cut));
          if (cut == std::string::npos) break;
        }
      }
    }
    std::string ansi;
    if (!path(where, name, &ansi)) return false;
    if (!checkEntry(where, b.folders[k], ansi, Joined(folderPaths[k], ansi))) return false;
    b.bytes += 2 + b.folders[k].size() + 2 + ansi.size() + 1;
  }
  for (std::string& folderPath : folderPaths)
    if (folderPath.size() > 3 && folderPath.back() == '\\') folderPath.pop_back();
  b.order.resize(n);
  for (size_t i = 0; i < n; ++i) b.order[i] = static_cast<uint32_t>(i);
  if (!keepOrder) {
    for (const std::string& folder : created) {
      std::string folderPath = Resolved(folder, installWithSep);
      if (!checkEntry("folder " + folder, folder, "", folderPath)) return false;
      b.order.push_back(static_cast<uint32_t>(n + b.created.size()));
      b.bytes += 2 + folder.size() + 2 + 1;
      b.created.push_back(folder);
      folderPaths.push_back(folderPath);
    }
    // Deepest folder first; within a folder the files in manifest order, then the folder itself.
    // The folders are ranked once, and the entries sorted by their folder's rank, keeping their
    // order within a folder: the files in manifest order come before the folder's own entry.
    std::vector<uint32_t> byPath(folderPaths.size());
    for (size_t f = 0; f < byPath.size(); ++f) byPath[f] = static_cast<uint32_t>(f);
    std::sort(byPath.begin(), byPath.end(), [&](uint32_t x, uint32_t y) {
      size_t dx = Depth(folderPaths[x]), dy = Depth(folderPaths[y]);
      if (dx != dy) return dx > dy;
      return folderPaths[x] < folderPaths[y];
    });
    std::vector<uint32_t> rank(folderPaths.size());
    for (size_t r = 0, at = 0; r < byPath.size(); ++r) {
      if (r > 0 && folderPaths[byPath[r]] != folderPaths[byPath[r - 1]]) at = r;
      rank[byPath[r]] = static_cast<uint32_t>(at);
    }
    const size_t tableFolders = m.files.folderCount();
    auto rankOf = [&](uint32_t item) {
      return item < n ? rank[m.files.folderOf(item)] : rank[tableFolders + (item - n)];
    };
    std::stable_sort(b.order.begin(), b.order.end(), [&](uint32_t x, uint32_t y) { return rankOf(x) < rankOf(y); });
  }
  b.order.shrink_to_fit();

  for (size_t i = 0; i < m.shortcuts.size(); ++i) {
    const ManifestShortcut& s = m.shortcuts[i];
    std::string where = "shortcuts[" + std::to_string(i) + "] (" + s.name + ")";
    BlockShortcut e;
    if (!path(where, s.folder, &e.folder) || !path(where, s.name, &e.name)) return false;
    if (e.folder.size() < 3 || e.folder[1] != ':' || e.folder[2] != '\\')
      return Fail(error, where + ": folder \"" + e.folder + "\" is not absolute");
    if (!checkEntry(where, e.folder, e.name, Joined(e.folder, e.name))) return false;
    c.shortcuts.push_back(e);
  }

  auto key = [&](const std::string& where, uint32_t root, const std::string& subkey) {
    std::string ansi;
    if (!ToAnsi(subkey, pathCp, &ansi))
      return Fail(error, where + ": code page " + std::to_string(pathCp) + " cannot represent the subkey");
    if (ansi.size() > kMaxSubkey)
      return Fail(error, where + ": subkey of " + std::to_string(ansi.size()) +
                             " bytes, more than the uninstaller takes (519)");
    c.keys.push_back({root, ansi});
    return true;
  };
  if (!key("uninstallKey", UninstallRoot(m), std::string(kUninstallKey) + "\\" + m.uninstallKey)) return false;
  for (size_t i = 0; i < m.registry.size(); ++i) {
    const ManifestKey& k = m.registry[i];
    if (!k.removeOnUninstall) continue;
    if (!key("registry[" + std::to_string(i) + "] (" + k.subkey + ")", k.rootValue, k.subkey)) return false;
  }
  *out = std::move(c);
  *files = std::move(b);
  return true;
}

bool BlockFiles::At(size_t k, BlockFile* out) const {
  uint32_t item = order[k];
  const size_t n = manifest->files.size();
  if (item >= n) {
    *out = {created[item - n], "", 0};
    return true;
  }
  std::string expanded;
  out->folder = folders[manifest->files.folderOf(item)];
  out->flags = manifest->files.flags(item);
  return ExpandPlaceholders(manifest->files.name(item), values, false, &expanded, nullptr) &&
         ToAnsi(expanded, pathCp, &out->name);
}

BlockFileSource BlockFiles::Source() const {
  return {order.size(), [this](size_t k, BlockFile* out) { return At(k, out); }};
}

bool BuildBlockContent(const Manifest& m, const Placeholders& values, const std::string& installFolder, unsigned textCp,
                       unsigned pathCp, bool keepOrder, BlockContent* out, std::string* error,
                       const std::vector<std::string>* texts) {
  BlockContent c;
  BlockFiles files;
  if (!PlanBlock(m, values, installFolder, textCp, pathCp, keepOrder, &c, &files, error, texts)) return false;
  c.files.resize(files.order.size());
  for (size_t k = 0; k < c.files.size(); ++k)
    if (!files.At(k, &c.files[k]))
      return Fail(error, "the block's file entry " + std::to_string(k) + " cannot be made");
  *out = std::move(c);
  return true;
}

namespace {

// Where the DataLocator's offset sits in a template that can take a block of `blockBytes`.
bool LocatorOf(const std::string& image, size_t blockBytes, size_t* at, std::string* error) {
  std::vector<size_t> markers = FindMarkers(image);
  if (markers.size() != 1)
    return Fail(error, "template: the marker \"wwgT)H\" occurs " + std::to_string(markers.size()) +
                           " times; it must occur exactly once");
  *at = markers[0] + kMarkerSize;
  if (*at + 4 > image.size()) return Fail(error, "template: the file ends inside the DataLocator");
  if (image[*at] || image[*at + 1] || image[*at + 2] || image[*at + 3])
    return Fail(error, "template: already carries a data block (its offset is not 0)");
  if (image.size() > 0xFFFFFFFFu - blockBytes) return Fail(error, "template: too large for a 32-bit offset");
  return true;
}

void SetLocator(std::string* image, size_t at, uint32_t offset) {
  for (int i = 0; i < 4; ++i) (*image)[at + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
}

}  // namespace

bool AttachBlock(const std::string& image, const std::string& block, std::string* out, std::string* error) {
  size_t at = 0;
  if (!LocatorOf(image, block.size(), &at, error)) return false;
  *out = image;
  SetLocator(out, at, static_cast<uint32_t>(image.size()));
  out->append(block);
  return true;
}

bool AttachBlockFiles(std::string* image, const BlockContent& content, const BlockFiles& files, std::string* error) {
  size_t at = 0;
  if (!LocatorOf(*image, 0, &at, error)) return false;
  const size_t offset = image->size();
  if (!AppendBlock(content, files.Source(), image)) return Fail(error, "the block's file entries cannot be made");
  if (offset > 0xFFFFFFFFu - (image->size() - offset)) {
    image->resize(offset);
    return Fail(error, "template: too large for a 32-bit offset");
  }
  SetLocator(image, at, static_cast<uint32_t>(offset));
  return true;
}

bool SetExecutionLevel(const std::string& image, bool perUser, std::string* out, std::string* error) {
  static const std::string kAdministrator = "level=\"requireAdministrator\"", kInvoker = "level=\"asInvoker\"";
  *out = image;
  if (!perUser) return true;
  // Every copy: a build with debugging information holds the resource's bytes a second time.
  const std::string invoker = kInvoker + std::string(kAdministrator.size() - kInvoker.size(), ' ');
  size_t copies = 0;
  for (size_t at = out->find(kAdministrator); at != std::string::npos; at = out->find(kAdministrator, at + 1), ++copies)
    out->replace(at, kAdministrator.size(), invoker);
  if (copies == 0)
    return Fail(error, "template: its manifest asks for no " + kAdministrator +
                           ", so a per-user product's level cannot be set in it");
  return true;
}

bool PackPlanned(const Manifest& manifest, const PackOptions& o, bool write, PackPlan* plan, std::string* error) {
  if (!TakesArchitecture(manifest.architecture, error)) return Fail(error, "architecture: " + *error);
  unsigned machineCp = MachineCodepage();
  unsigned textCp = o.codepage ? o.codepage : manifest.codepage ? manifest.codepage : machineCp;
  if (!KnownCodepage(textCp)) return Fail(error, "code page " + std::to_string(textCp) + " is not known");
  // The texts, the language's built-in one where the manifest leaves one out; the rest of the
  // manifest is read where it stands (a copy would hold every file twice).
  Manifest m;
  m.product = manifest.product;
  m.texts = manifest.texts;
  plan->language = o.language.empty() ? ComputerLanguage() : o.language;
  const TextLanguage* language = FindTextLanguage(plan->language);
  if (language == nullptr)
    return Fail(error, "--language " + plan->language + ": no built-in texts; there are " + TextLanguageList());
  FillDefaultTexts(&m, *language, &plan->builtIn);
  for (int s : plan->builtIn) {
    std::string ansi;
    if (!ToAnsi(m.texts[s], textCp, &ansi))
      return Fail(error, std::string("texts.") + kTextSlots[s] + ": left out, and code page " + std::to_string(textCp) +
                             " cannot represent the built-in text of the language " + language->code +
                             "; give the text, or take the built-in texts of another language");
  }

  // The install folder: the one the installer's user chose, else the manifest's; the uninstaller
  // goes into it unless --out names it, and then in no other folder, since the block's ".\"
  // entries are below the uninstaller's own folder.
  auto absolute = [&](const char* option, const std::string& utf8, std::string* ansi) {
    if (!ToAnsi(utf8, machineCp, ansi))
      return Fail(error, std::string(option) + ": the machine's code page cannot represent \"" + utf8 + "\"");
    // Either separator, "." and ".." as anywhere else a Windows path is taken; then one form of it.
    if (ansi->size() < 3 || (*ansi)[1] != ':' || ((*ansi)[2] != '\\' && (*ansi)[2] != '/') ||
        !NormalizeWindowsPath(*ansi, ansi))
      return Fail(error,
                  std::string(option) + " \"" + utf8 + "\": must be an absolute Windows path" +
                      (option == std::string("--out") ? " of a file (C:\\FOLDER\\UNINST.EXE)" : " (C:\\FOLDER)"));
    return true;
  };
  std::string chosen, outAnsi;
  if (!o.installFolder.empty()) {
    if (!absolute("--install-folder", o.installFolder, &chosen)) return false;
  } else if (o.out.empty()) {
    std::string expanded;
    if (!ExpandPlaceholders(manifest.installFolder, MachinePlaceholders(), false, &expanded, error))
      return Fail(error, "installFolder: " + *error);
    if (!absolute("installFolder", expanded, &chosen)) return false;
  }
  if (!o.out.empty()) {
    if (!absolute("--out", o.out, &outAnsi)) return false;
  } else {
    outAnsi = chosen.size() > 3 ? chosen + "\\" : chosen;
    std::string name;
    if (!ToAnsi(manifest.uninstaller, machineCp, &name))
      return Fail(error, "uninstaller: the machine's code page cannot represent \"" + manifest.uninstaller + "\"");
    outAnsi += name;
  }
  size_t cut = outAnsi.find_last_of('\\');
  if (cut == std::string::npos || cut + 1 == outAnsi.size())
    return Fail(error, "--out \"" + o.out + "\": must be an absolute Windows path of a file (C:\\FOLDER\\UNINST.EXE)");
  std::string folder = cut == 2 ? outAnsi.substr(0, 3) : outAnsi.substr(0, cut);
  if (!chosen.empty() && !EqualNoCase(folder, chosen))
    return Fail(error, "--out " + ToUtf8(outAnsi, machineCp) + ": not in the install folder " +
                           ToUtf8(chosen, machineCp) + ", below which the uninstaller looks for the product's files");
  MachineFile existing;
  if (!o.force && LookUp(outAnsi, &existing, nullptr) && existing.exists && !existing.isDirectory) {
    std::string found = ToUtf8(existing.windows, machineCp), why = SystemFile(found);
    if (!why.empty()) return Fail(error, "--out " + found + ": " + why + "; --force replaces it anyway");
  }
  std::vector<std::string> made;
  if (write && !MakeFolders(folder, &made, error)) return false;
  // The folder as found on disk, or as given while it is not there yet.
  MachineFile where;
  std::string onDisk = folder;
  if (LookUp(folder, &where, nullptr) && where.exists) onDisk = where.windows;
  else if (write && !LookUp(folder, &where, error)) return false;
  // {InstallFolder} is the folder the uninstaller goes into, chosen or not.
  Placeholders values = WithInstallFolder(MachinePlaceholders(), ToUtf8(onDisk, machineCp));
  if (!PlanBlock(manifest, values, onDisk, textCp, machineCp, o.keepOrder, &plan->content, &plan->files, error,
                 &m.texts))
    return false;
  // The template is read once, its level set and the block appended in place: the packed file
  // is never held twice, nor its block apart from it.
  // Room for the block beside the template, so that it is written without the file being moved
  // as it grows.
  size_t rest = 64;
  for (const std::string& t : plan->content.texts) rest += 2 + t.size();
  for (const BlockShortcut& s : plan->content.shortcuts) rest += 4 + s.folder.size() + s.name.size();
  for (const BlockKey& k : plan->content.keys) rest += 14 + k.subkey.size();
  std::string templatePath = o.templatePath.empty() ? DefaultTemplatePath() : o.templatePath;
  std::string packed;
  if (!AppendHostFile(templatePath, plan->files.bytes + rest, &packed, error) ||
      !TemplateFits(manifest.architecture, packed, templatePath, error))
    return false;
  if (!SetExecutionLevel(packed, manifest.perUser, &packed, error)) return false;
  if (!AttachBlockFiles(&packed, plan->content, plan->files, error)) return false;
  plan->exe = onDisk.size() > 3 ? onDisk + outAnsi.substr(cut) : onDisk + outAnsi.substr(cut + 1);
  plan->bytes = packed.size();
  return !write || WriteMachineFile(outAnsi, packed, true, error);
}

bool Pack(const Manifest& m, const PackOptions& o, std::string* error) {
  PackPlan plan;
  return PackPlanned(m, o, true, &plan, error);
}

bool PlanUninstallKey(const Manifest& m, const PackPlan& pack, UninstallKeyPlan* out, std::string* error) {
  unsigned cp = MachineCodepage();
  std::string name;
  if (!ToAnsi(m.uninstallKey, cp, &name))
    return Fail(error, "uninstallKey: the machine's code page cannot represent \"" + m.uninstallKey + "\"");
  out->root = UninstallRoot(m);
  out->subkey = std::string(kUninstallKey) + "\\" + name;
  std::string exeFolder = pack.exe.substr(0, pack.exe.find_last_of('\\'));
  if (!UninstallValues(m, pack.exe, InstalledKb(pack.files.Source(), exeFolder, pack.bytes), &out->values, error))
    return false;
  const std::string rootName = std::string(UninstallRootName(m)) + "\\";
  std::string full = rootName + ToUtf8(out->subkey, cp);
  // The program an UninstallString starts, without its quotes and arguments.
  auto program = [](const std::string& command) {
    if (!command.empty() && command[0] == '"') return command.substr(1, command.find('"', 1) - 1);
    return command.substr(0, command.find(' '));
  };
  bool exists = false;
  if (!RegKeyExists(out->root, out->subkey, &exists, error)) return Fail(error, full + ": " + *error);
  if (exists) {
    std::string shownCommand;
    RegGetString(out->root, out->subkey, "UninstallString", &shownCommand);
    if (!shownCommand.empty() && !EqualNoCase(program(shownCommand), pack.exe))
      return Fail(error, full + " is there and starts " + ToUtf8(shownCommand, cp) + ", not this uninstaller " +
                             ToUtf8(pack.exe, cp) + "; it belongs to another product or install");
    out->present = true;
    for (const UninstallValue& v : out->values) {
      RegValueState there;
      if (!RegReadValue(out->root, out->subkey, v.name, &there, error)) return Fail(error, full + ": " + *error);
      out->present = out->present && there.exists && there.type == v.type && there.data == v.data;
    }
    for (const std::string& name : DroppedValues(out->values)) {
      RegValueState there;
      if (!RegReadValue(out->root, out->subkey, name, &there, error)) return Fail(error, full + ": " + *error);
      out->present = out->present && !there.exists;
    }
    return true;
  }
  // The toolkit may have written the key under another name: the list of programs would then
  // show an entry the uninstall never removes.
  std::vector<std::string> others;
  if (!RegSubkeys(out->root, kUninstallKey, &others, error)) return false;
  for (const std::string& other : others) {
    std::string command;
    if (!RegGetString(out->root, std::string(kUninstallKey) + "\\" + other, "UninstallString", &command)) continue;
    if (!EqualNoCase(program(command), pack.exe)) continue;
    return Fail(error, rootName + ToUtf8(std::string(kUninstallKey) + "\\" + other, cp) +
                           " starts this uninstaller, but the uninstall removes " + full +
                           " (the manifest's \"uninstallKey\"), so that entry would stay behind; name the key " + full +
                           ", or set \"uninstallKey\" to \"" + ToUtf8(other, cp) + "\"");
  }
  return true;
}

bool WriteUninstallKey(const UninstallKeyPlan& plan, std::string* error) {
  if (plan.present) return true;
  for (const UninstallValue& v : plan.values)
    if (!RegWriteValue(plan.root, plan.subkey, v.name, v.type, v.data, error)) return false;
  for (const std::string& name : DroppedValues(plan.values))
    if (!RegRemoveValue(plan.root, plan.subkey, name, error)) return false;
  return true;
}

int PackCommand(const std::string& manifestPath, const std::string& machine, const PackOptions& o) {
  std::string error;
  Manifest m;
  PackPlan plan;
  UninstallKeyPlan key;
  // Everything is checked before anything is written: a refused key leaves no uninstaller behind.
  if (!OpenMachine(machine, &error) || !LoadManifest(manifestPath, &m, &error) ||
      !PackPlanned(m, o, false, &plan, &error) || (!o.noKey && !PlanUninstallKey(m, plan, &key, &error)) ||
      (!o.dryRun && (!PackPlanned(m, o, true, &plan, &error) || (!o.noKey && !WriteUninstallKey(key, &error))))) {
    std::fprintf(stderr, "tidalix pack: %s\n", error.c_str());
    return 1;
  }
  unsigned cp = MachineCodepage();
  std::string exe = ToUtf8(plan.exe, cp), full = std::string(UninstallRootName(m)) + "\\" + ToUtf8(key.subkey, cp);
  if (!o.dryRun) {
    std::printf("packed %s\n", exe.c_str());
    if (!o.noKey) std::printf("%s key %s\n", key.present ? "checked" : "wrote", full.c_str());
    return 0;
  }
  std::printf("would write %s (%zu bytes), its block listing %zu texts, %zu files, %zu shortcuts, %zu registry keys\n",
              exe.c_str(), plan.bytes, plan.content.texts.size(), plan.files.order.size(),
              plan.content.shortcuts.size(), plan.content.keys.size());
  if (!plan.builtIn.empty()) {
    std::string slots;
    for (int s : plan.builtIn) slots += (slots.empty() ? "" : ", ") + std::string(kTextSlots[s]);
    std::printf("  built-in texts (%s): %s\n", plan.language.c_str(), slots.c_str());
  }
  if (o.noKey) return 0;
  if (key.present) {
    std::printf("would keep key %s, which is there as it should be\n", full.c_str());
    return 0;
  }
  std::printf("would write key %s\n", full.c_str());
  for (const UninstallValue& v : key.values) std::printf("  \"%s\"=%s\n", v.name.c_str(), ValueText(v, cp).c_str());
  return 0;
}

}  // namespace tidalix
