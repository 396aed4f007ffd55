// SPDX-License-Identifier: MIT
// The warnings of a manifest that holds no fault: a path listed twice, a shortcut or file whose
// target is no file the product installs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// A path's hash (FNV-1a): equal paths meet, and only those whose hashes meet are compared.
uint64_t Hash(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// What the manifest may mean otherwise than it says: a path listed twice (the uninstall removes
// it once, the install refuses the second copy), a shortcut to a file the product does not
// install (it opens nothing once the product is gone, or something else). The paths are kept as
// hashes beside their entry's index, sorted; only entries whose hashes meet are compared whole.
void Warnings(const Manifest& m, Issues& warnings) {
  // {InstallFolder} as the manifest's installFolder, as "." folders are compared.
  std::string installFolder;
  if (!ExpandPlaceholders(m.installFolder, MachinePlaceholders(), false, &installFolder, nullptr))
    installFolder = m.installFolder;
  Placeholders values = WithInstallFolder(MachinePlaceholders(), installFolder);
  const size_t files = m.files.size(), entries = files + m.shortcuts.size();
  // Entry e: the file e, or the shortcut e - files.
  auto path = [&](size_t e) {
    if (e < files) return Comparable(m, values, m.files.folder(m.files.folderOf(e)), m.files.name(e));
    const ManifestShortcut& s = m.shortcuts[e - files];
    return Comparable(m, values, s.folder, s.name);
  };
  auto where = [&](size_t e) {
    if (e < files) return "files[" + std::to_string(e) + "] (" + m.files.name(e) + ")";
    return "shortcuts[" + std::to_string(e - files) + "] (" + m.shortcuts[e - files].name + ")";
  };
  auto pointer = [&](size_t e) {
    return e < files ? "/files/" + std::to_string(e) : "/shortcuts/" + std::to_string(e - files);
  };
  std::vector<std::pair<uint64_t, uint32_t>> keys(entries);
  for (size_t e = 0; e < entries; ++e) keys[e] = {Hash(path(e)), static_cast<uint32_t>(e)};
  std::sort(keys.begin(), keys.end());
  // Within a run of one hash, each entry whose path an earlier entry listed names the first.
  for (size_t run = 0, next = 0; run < keys.size(); run = next) {
    for (next = run + 1; next < keys.size() && keys[next].first == keys[run].first;) ++next;
    if (next - run == 1) continue;
    std::vector<std::pair<std::string, uint32_t>> paths;
    for (size_t k = run; k < next; ++k) paths.push_back({path(keys[k].second), keys[k].second});
    std::sort(paths.begin(), paths.end());
    for (size_t k = 1; k < paths.size(); ++k) {
      size_t first = k;
      while (first > 0 && paths[first - 1].first == paths[k].first) --first;
      if (first == k) continue;
      warnings.Add(pointer(paths[k].second), "warning: " + where(paths[k].second) + ": lists the same path as " +
                                                 where(paths[first].second) + "; the uninstall removes it once");
    }
  }
  // What the product installs: its files and its uninstaller.
  const std::string uninstaller = Comparable(m, values, ".", m.uninstaller);
  auto installed = [&](const std::string& p) {
    if (p == uninstaller) return true;
    auto it = std::lower_bound(keys.begin(), keys.end(), std::pair<uint64_t, uint32_t>{Hash(p), 0});
    for (; it != keys.end() && it->first == Hash(p); ++it)
      if (it->second < files && path(it->second) == p) return true;
    return false;
  };
  auto target = [&](const std::string& at, const std::string& what, const std::string& t) {
    if (t.empty()) return;
    if (!installed(Comparable(m, values, "", t)))
      warnings.Add(at, "warning: " + what + ": its target \"" + t + "\" is no file the product installs");
  };
  for (size_t i = 0; i < files; ++i)
    if (m.files.isShortcut(i)) target(pointer(i) + "/target", where(i), m.files[i].target);
  for (size_t i = 0; i < m.shortcuts.size(); ++i)
    target(pointer(files + i) + "/target", where(files + i), m.shortcuts[i].target);
}

}  // namespace manifest_detail
}  // namespace tidalix
