// SPDX-License-Identifier: MIT
// The warnings of a manifest that holds no fault: a path listed twice, a shortcut or file whose
// target is no file the product installs.
#include <map>
#include <set>
#include <string>

#include "tools/tidalix/computer.h"
#include "tools/tidalix/manifest_fields.h"

namespace tidalix {
namespace manifest_detail {
namespace {

// A path as the manifest writes it, in one form to compare: "." folders below the install
// folder, placeholders expanded where the computer knows them.
std::string Comparable(const Manifest& m, const Placeholders& values, const std::string& folder,
                       const std::string& name) {
  std::string path = folder;
  if (!path.empty() && path[0] == '.') path = m.installFolder + (path.size() > 1 ? path.substr(1) : "");
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += name;
  std::string expanded, ignored;
  if (ExpandPlaceholders(path, values, false, &expanded, &ignored)) path = expanded;
  for (char& c : path)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return path;
}

}  // namespace

// What the manifest may mean otherwise than it says: a path listed twice (the uninstall removes
// it once, the install refuses the second copy), a shortcut to a file the product does not
// install (it opens nothing once the product is gone, or something else).
void Warnings(const Manifest& m, Issues& warnings) {
  // {InstallFolder} as the manifest's installFolder, as "." folders are compared.
  std::string installFolder;
  if (!ExpandPlaceholders(m.installFolder, MachinePlaceholders(), false, &installFolder, nullptr))
    installFolder = m.installFolder;
  Placeholders values = WithInstallFolder(MachinePlaceholders(), installFolder);
  std::map<std::string, std::string> listed;  // comparable path -> the entry that lists it
  std::set<std::string> installed = {Comparable(m, values, ".", m.uninstaller)};
  auto list = [&](const std::string& pointer, const std::string& where, const std::string& path) {
    auto [it, fresh] = listed.insert({path, where});
    if (!fresh)
      warnings.Add(pointer,
                   "warning: " + where + ": lists the same path as " + it->second + "; the uninstall removes it once");
  };
  for (size_t i = 0; i < m.files.size(); ++i) {
    const ManifestFile& f = m.files[i];
    std::string path = Comparable(m, values, f.folder, f.name);
    list("/files/" + std::to_string(i), "files[" + std::to_string(i) + "] (" + f.name + ")", path);
    installed.insert(path);
  }
  for (size_t i = 0; i < m.shortcuts.size(); ++i)
    list("/shortcuts/" + std::to_string(i), "shortcuts[" + std::to_string(i) + "] (" + m.shortcuts[i].name + ")",
         Comparable(m, values, m.shortcuts[i].folder, m.shortcuts[i].name));
  auto target = [&](const std::string& pointer, const std::string& where, const std::string& t) {
    if (t.empty()) return;
    std::string path = Comparable(m, values, "", t);
    if (!installed.count(path))
      warnings.Add(pointer, "warning: " + where + ": its target \"" + t + "\" is no file the product installs");
  };
  for (size_t i = 0; i < m.files.size(); ++i)
    target("/files/" + std::to_string(i) + "/target", "files[" + std::to_string(i) + "] (" + m.files[i].name + ")",
           m.files[i].target);
  for (size_t i = 0; i < m.shortcuts.size(); ++i)
    target("/shortcuts/" + std::to_string(i) + "/target",
           "shortcuts[" + std::to_string(i) + "] (" + m.shortcuts[i].name + ")", m.shortcuts[i].target);
}

}  // namespace manifest_detail
}  // namespace tidalix
