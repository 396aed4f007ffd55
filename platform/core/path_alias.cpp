// SPDX-License-Identifier: MIT
// The 8.3 aliases of a folder's entries, as a machine that keeps short names gives them: a
// name that is no valid 8.3 name gets the first characters of its cleaned base, "~", a number
// and the first three characters of its extension, numbered in the folder's byte order.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/path_internal.h"

namespace platform {
namespace pathdetail {

bool IsValidShortName(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  if (name == "." || name == "..") return false;
  size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : name) {
    if (c == '.') continue;
    if (c == ' ' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']') return false;
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

namespace {

// The longest start of `s` no longer than `n` bytes that ends between two characters.
size_t WholeCharacters(const std::string& s, size_t n, unsigned codepage) {
  size_t end = 0;
  while (end < s.size()) {
    size_t next = end + (IsLeadByte(codepage, static_cast<unsigned char>(s[end])) && end + 1 < s.size() ? 2 : 1);
    if (next > n) break;
    end = next;
  }
  return end;
}

// The basis of an alias: the cleaned base name and extension, upper case. A double-byte
// character is kept as it stands.
void AliasBasis(const std::string& name, unsigned codepage, std::string* base, std::string* ext) {
  size_t dot = name.find_last_of('.');
  if (dot == 0) dot = std::string::npos;
  std::string b = name.substr(0, dot);
  std::string e = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto clean = [codepage](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (IsLeadByte(codepage, static_cast<unsigned char>(c)) && i + 1 < s.size()) {
        out += c;
        out += s[++i];
        continue;
      }
      if (c == ' ' || c == '.') continue;
      if (c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']') c = '_';
      out += Upper(c);
    }
    return out;
  };
  // A base that cleans to nothing (a name of only spaces and dots before its extension) is "_".
  std::string cleanBase = clean(b);
  *base = cleanBase.empty() ? std::string(1, '_') : std::move(cleanBase);
  std::string cleanExt = clean(e);
  *ext = cleanExt.substr(0, WholeCharacters(cleanExt, 3, codepage));
}

std::string MakeAlias(const std::string& base, const std::string& ext, size_t number, unsigned codepage) {
  std::string digits = std::to_string(number);
  size_t keep = WholeCharacters(base, std::min<size_t>(6, 7 - std::min<size_t>(digits.size(), 6)), codepage);
  std::string alias = base.substr(0, keep) + "~" + digits;
  if (!ext.empty()) alias += "." + ext;
  return alias;
}

}  // namespace

// The alias of every entry of a folder ("" for an entry whose name is a valid 8.3 name), in the
// order of `names`, which is byte order. Entries whose aliases share the first six characters
// and the extension are numbered 1, 2, ... in that order.
// A number whose alias an entry of the folder already bears as its own 8.3 name is passed over.
std::vector<std::string> AliasesOf(const std::vector<std::string>& names, unsigned codepage) {
  std::vector<std::string> aliases(names.size());
  std::map<std::string, size_t> numbers;
  std::set<std::string> taken;  // the folder's own 8.3 names, upper case
  for (const std::string& n : names) {
    if (!IsValidShortName(n) || n.find('~') == std::string::npos) continue;
    std::string upper;
    for (char c : n) upper += Upper(c);
    taken.insert(upper);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (IsValidShortName(names[i])) continue;
    std::string base, ext;
    AliasBasis(names[i], codepage, &base, &ext);
    size_t& n = numbers[base.substr(0, WholeCharacters(base, 6, codepage)) + "." + ext];
    do {
      aliases[i] = MakeAlias(base, ext, ++n, codepage);
    } while (taken.count(aliases[i]));
  }
  return aliases;
}

}  // namespace pathdetail

using namespace pathdetail;

std::string ShortNameOf(const std::string& hostDir, const std::string& name) {
  const MachineConfig* m = CurrentMachine();
  if (!m || !m->shortNames) return "";
  if (IsValidShortName(name)) return "";
  std::vector<std::string> names = ListFolder(hostDir);
  std::vector<std::string> aliases = AliasesOf(names, m->codepage);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return aliases[i];
  // Not in the folder (yet): the alias it would get next to the entries that are there.
  names.push_back(name);
  std::sort(names.begin(), names.end());
  aliases = AliasesOf(names, m->codepage);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return aliases[i];
  return "";
}

}  // namespace platform
