// SPDX-License-Identifier: MIT
// `tidalix pack`: the uninstaller template with the data block of a manifest attached, written
// into a machine. The block lists what the install puts in place, checked against what the
// uninstaller can take.
#pragma once

#include <string>
#include <vector>

#include "tools/tidalix/apps_entry.h"
#include "tools/tidalix/block.h"
#include "tools/tidalix/manifest.h"

namespace tidalix {

struct PackOptions {
  std::string out;            // Windows path of the uninstaller to write (UTF-8); "" = in the install folder
  std::string installFolder;  // the folder the installer's user chose (UTF-8); "" = the manifest's
  std::string language;       // of the built-in texts for those the manifest leaves out; "" = the computer's
  bool dryRun = false;        // `pack` only says what it would write
  bool noKey = false;         // `pack` leaves the Uninstall key alone
  std::string templatePath;   // host path; "" = remover beside the tidalix executable
  unsigned codepage = 0;      // of the texts; 0 = the manifest's, else the machine's
  bool keepOrder = false;     // files in manifest order, no folder entries added
  bool force = false;         // may replace a file of the Windows or System folder
};

// The file entries of an uninstaller's block in block order, each made when it is written: the
// manifest's files are kept as their index in its table, and each folder's text once.
struct BlockFiles {
  const Manifest* manifest = nullptr;  // whose files these are
  Placeholders values;                 // the placeholders their names are expanded with
  unsigned pathCp = 0;
  std::vector<std::string> folders;  // by folder of the manifest's table: its text in the block
  std::vector<std::string> created;  // the folders the install makes, each an entry of its own
  std::vector<uint32_t> order;       // each entry: a file's index, or the files' count and up for a folder made
  size_t bytes = 0;                  // the entries take in the block
  // The entry `k` of the block.
  bool At(size_t k, BlockFile* out) const;
  // The entries for the block writer (this must outlive it).
  BlockFileSource Source() const;
};

// The block content for a manifest as BuildBlockContent checks it, the files apart in `files`
// (content.files stays empty).
bool PlanBlock(const Manifest& manifest, const Placeholders& values, const std::string& installFolder,
               unsigned textCodepage, unsigned pathCodepage, bool keepOrder, BlockContent* out, BlockFiles* files,
               std::string* error, const std::vector<std::string>* texts = nullptr);

// The block content for a manifest whose uninstaller sits in `installFolder` (a Windows path in
// the machine's code page, as found on disk): texts in `textCodepage`, paths in `pathCodepage`. Refuses, naming the
// entry, what the uninstaller could not take. A text the manifest leaves out is the built-in one of the computer's
// language. `texts`, when given, stand for the manifest's texts (in slot order).
bool BuildBlockContent(const Manifest& manifest, const Placeholders& values, const std::string& installFolder,
                       unsigned textCodepage, unsigned pathCodepage, bool keepOrder, BlockContent* out,
                       std::string* error, const std::vector<std::string>* texts = nullptr);

// The template with the block attached: the marker must occur exactly once and the template must
// carry no block yet.
bool AttachBlock(const std::string& templateImage, const std::string& block, std::string* out, std::string* error);

// Attaches the block of `content` and `files` to the template `image` in place, the block written
// straight after it.
bool AttachBlockFiles(std::string* image, const BlockContent& content, const BlockFiles& files, std::string* error);

// The template with the execution level its manifest asks for set to the product's: a per-user
// product's uninstaller runs as the user who starts it ("asInvoker") and asks for no
// administrator; one for all users keeps the template's ("requireAdministrator"). Only the
// attribute's text changes, blank-padded to its length, so the file keeps its size and layout;
// a template that asks for no administrator is refused for a per-user product.
bool SetExecutionLevel(const std::string& templateImage, bool perUser, std::string* out, std::string* error);

// The whole pack into the current machine. A file of the Windows or System folder (the command
// interpreter among them) is replaced only with `force`; without it, nothing changes.
bool Pack(const Manifest& manifest, const PackOptions& options, std::string* error);

// What a pack writes, or would write.
struct PackPlan {
  std::string exe;           // the uninstaller's Windows path (machine code page, folder as on disk)
  size_t bytes = 0;          // of the packed file
  BlockContent content;      // its texts, shortcuts and keys
  BlockFiles files;          // its files
  std::vector<int> builtIn;  // the text slots taken from the built-in texts
  std::string language;      // theirs
};
// Pack, with what it writes in `plan`; with `write` false it only works that out. `plan` holds
// on to `manifest`, whose files its block lists.
bool PackPlanned(const Manifest& manifest, const PackOptions& options, bool write, PackPlan* plan, std::string* error);

// The product's Uninstall key as `pack` leaves it: ...\Uninstall\<uninstallKey> below
// HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER for a per-user product, with the values of its entry
// in the list of programs (UninstallValues, apps_entry.h), its size that of the files the block
// lists as they are now. One already there is taken only when it starts this uninstaller, and
// written anew unless every value is as it should be; a key of another name that names this
// uninstaller is refused, since the block removes the key of the manifest's name and the other
// would stay behind as a dead entry.
struct UninstallKeyPlan {
  uint32_t root = 0;   // kHKLM or kHKCU
  std::string subkey;  // below the root, machine code page
  std::vector<UninstallValue> values;
  bool present = false;  // there already, as it should be
};
bool PlanUninstallKey(const Manifest& manifest, const PackPlan& pack, UninstallKeyPlan* out, std::string* error);
bool WriteUninstallKey(const UninstallKeyPlan& plan, std::string* error);

int PackCommand(const std::string& manifestPath, const std::string& machine, const PackOptions& options);

}  // namespace tidalix
