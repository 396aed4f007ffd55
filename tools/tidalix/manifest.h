// SPDX-License-Identifier: MIT
// The product manifest: what `tidalix install` installs and `tidalix pack` lists in the block.
// A manifest is outside input: every field is checked here, and no path in it can name anything
// outside the machine except the host source files it names relative to itself (or in {bin}).
// The format is described in docs/manifest.md.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/tidalix/text_arena.h"

namespace tidalix {

// Slot names of the eleven texts, in slot order.
extern const char* const kTextSlots[11];

struct ManifestFile {
  std::string folder;  // "." / ".\Sub" below the install folder, or a placeholder/absolute path
  std::string name;    // a plain file name
  std::string source;  // host path, relative to the manifest or below {bin}
  std::string target;  // instead of a source: the file is a shortcut (.lnk) to this target
  uint8_t flags = 0;   // 1 shared, 2 font, 4 selfreg
  bool readOnly = false;
  std::string fontName;  // the Fonts key value name of a font ("" = from the file name)
};

// The manifest's files, compact: a manifest may list millions. Each file is a small record of
// offsets into one arena of texts, and each folder's text is stored once, however many files it
// holds. A file is read back as a ManifestFile made for the asking; to change one, Set it anew.
class FileTable {
 public:
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  void push_back(const ManifestFile& f);
  // The file `i` (a copy: assigning to its members changes nothing, hence const).
  const ManifestFile operator[](size_t i) const;
  void Set(size_t i, const ManifestFile& f);
  // Drops the spare room that reading the files one by one leaves behind them.
  void shrink_to_fit();

  // The folders, each once, in the order their first file lists them.
  size_t folderCount() const { return folders_.size(); }
  std::string folder(uint32_t k) const { return arena_.Text(folders_[k]); }
  uint32_t folderOf(size_t i) const { return records_[i].folder; }
  std::string name(size_t i) const { return arena_.Text(records_[i].name); }
  uint8_t flags(size_t i) const { return records_[i].flags; }
  bool isShortcut(size_t i) const { return records_[i].target != 0; }

 private:
  struct Record {
    uint32_t folder;                          // index into folders_
    uint32_t name, source, target, fontName;  // offsets into arena_, each of a text led by its length (0: "")
    uint8_t flags;
    bool readOnly;
  };
  Record Made(const ManifestFile& f);

  TextArena arena_;
  std::vector<Record> records_;
  std::vector<uint32_t> folders_;                    // offset of each folder's text
  std::unordered_map<std::string, uint32_t> known_;  // folder text -> its index
};

struct ManifestShortcut {
  std::string folder;  // absolute (after placeholders)
  std::string name;
  std::string target;  // what the shortcut opens (Windows path, placeholders allowed)
};

struct ManifestValue {
  std::string name;  // "" is the default value
  bool isDword = false;
  uint32_t dword = 0;
  std::string text;  // UTF-8
};

struct ManifestKey {
  std::string root;  // as written
  uint32_t rootValue = 0;
  std::string subkey;
  std::vector<ManifestValue> values;
  bool removeOnUninstall = true;
  // How many keys directly above `subkey` are the product's own: each is listed for the
  // uninstall as a key of its own (after the manifest's keys, in `registry`, as `parentOf`).
  unsigned ownedParents = 0;
  int parentOf = -1;  // a key added for ownedParents: the index of the key that owns it
};

struct Manifest {
  std::string hostDir;  // folder of the manifest file
  std::string product;
  std::string installFolder;  // placeholders allowed
  // "scope": "user": installed for the current user alone, needing no administrator to install
  // or uninstall; else for all users of the computer.
  bool perUser = false;
  std::string uninstaller = "UNINST.EXE";
  std::string uninstallKey;
  // The product's entry in the list of installed programs, beside its name: "" when not given.
  std::string version, publisher, url;
  // "x86" or "x64": the width of the product's programs, and so the build of the tool that installs it.
  std::string architecture = "x86";
  unsigned codepage = 0;                                          // 0: the machine's
  std::vector<std::string> texts = std::vector<std::string>(11);  // UTF-8, slot order
  FileTable files;
  std::vector<ManifestShortcut> shortcuts;
  std::vector<ManifestKey> registry;
  std::string warnings;  // what LoadManifest warned of, "FILE:LINE:COLUMN: ..." a line
};

// Parses and checks a manifest's JSON text. False with every fault found, one a line as
// "LINE:COLUMN: message", each at the field it concerns (a text that is not JSON: where it stops
// being JSON). A text left out stays empty; an empty text given is a fault.
bool ParseManifest(const std::string& json, Manifest* out, std::string* error);
// Reads a manifest file (a host path): its faults as ParseManifest's, each line led by
// "FILE:", its sources checked as well. What it may mean otherwise than it says (a path listed
// twice, a shortcut to a file the product does not install) goes to standard error as
// "FILE:LINE:COLUMN: warning: ..." lines and into `warnings`; it does not stop the load.
bool LoadManifest(const std::string& hostPath, Manifest* out, std::string* error);

// Placeholder values: "Windows", "System", "Desktop", ... to Windows paths, "bin" to a host path.
using Placeholders = std::map<std::string, std::string>;

// The placeholder of the install folder as this install or pack uses it (the one the
// installer's user chose, else the manifest's "installFolder"): shortcut targets, registry
// values and any other path below it follow the folder chosen. A file's folder written with it
// is the same as the "." folder it names.
inline constexpr const char* kInstallFolderPlaceholder = "InstallFolder";
// `values` with {InstallFolder} as `installFolder` (UTF-8).
Placeholders WithInstallFolder(Placeholders values, const std::string& installFolder);

// The root the product's Uninstall key is written under: HKEY_CURRENT_USER for a per-user
// product, else HKEY_LOCAL_MACHINE.
uint32_t UninstallRoot(const Manifest& manifest);
// Its name, "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* UninstallRootName(const Manifest& manifest);

// Expands {Name} placeholders. False when a placeholder is unknown or not allowed here.
bool ExpandPlaceholders(const std::string& text, const Placeholders& values, bool allowBin, std::string* out,
                        std::string* error);

// The host path of a file's source: relative to the manifest folder, or below {bin}. Refuses an
// absolute path or one that climbs with "..".
bool SourceHostPath(const Manifest& m, const std::string& source, const Placeholders& values, std::string* out,
                    std::string* error);

}  // namespace tidalix
