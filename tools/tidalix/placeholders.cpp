// SPDX-License-Identifier: MIT
// Placeholders in the manifest's paths and texts ({ProgramFiles}, {InstallFolder}, ...), and the
// host file a manifest's source names (see manifest.h).
#include <sstream>
#include <string>
#include <vector>

#include "tools/tidalix/computer.h"
#include "tools/tidalix/manifest.h"
#include "tools/tidalix/suggest.h"

namespace tidalix {
namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

}  // namespace

bool ExpandPlaceholders(const std::string& text, const Placeholders& values, bool allowBin, std::string* out,
                        std::string* error) {
  std::string r;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '{') {
      r += text[i++];
      continue;
    }
    size_t close = text.find('}', i);
    if (close == std::string::npos) return Fail(error, "\"" + text + "\": an unclosed \"{\"");
    std::string name = text.substr(i + 1, close - i - 1);
    if (name == "bin" && !allowBin)
      return Fail(error, "\"" + text + "\": {bin} names a host folder and is allowed only in a source");
    auto it = values.find(name);
    if (it == values.end()) {
      std::vector<std::string> known;
      for (const auto& [k, v] : values) known.push_back(k);
      return Fail(error, "\"" + text + "\": unknown placeholder {" + name + "}" + DidYouMean(name, known));
    }
    r += it->second;
    i = close + 1;
  }
  *out = r;
  return true;
}

Placeholders WithInstallFolder(Placeholders values, const std::string& installFolder) {
  values[kInstallFolderPlaceholder] = installFolder;
  return values;
}

bool SourceHostPath(const Manifest& m, const std::string& source, const Placeholders& values, std::string* out,
                    std::string* error) {
  std::string rest = source, base = m.hostDir;
  if (source.rfind("{bin}", 0) == 0) {
    auto it = values.find("bin");
    if (it == values.end() || it->second.empty()) return Fail(error, "source \"" + source + "\": {bin} is not known");
    base = it->second;
    rest = source.substr(5);
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  }
  if (rest.empty() || rest[0] == '/' || rest.find('{') != std::string::npos || rest.find('\\') != std::string::npos)
    return Fail(error, "source \"" + source + "\": must be a path relative to the manifest (with /) or below {bin}");
  std::stringstream parts(rest);
  std::string c;
  while (std::getline(parts, c, '/'))
    if (c == "..") return Fail(error, "source \"" + source + "\": must not climb out of its folder with \"..\"");
  std::string why;
  if (!SourceBeneath(base, rest, out, &why)) return Fail(error, "source \"" + source + "\": " + why);
  return true;
}

}  // namespace tidalix
