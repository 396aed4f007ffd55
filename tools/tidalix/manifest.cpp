// Parsing and checking the product manifest (see manifest.h).
#include "tools/tidalix/manifest.h"

#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "tools/tidalix/block.h"
#include "tools/tidalix/computer.h"
#include "tools/tidalix/json_error.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/suggest.h"

namespace tidalix {

const char* const kTextSlots[11] = {"caption", "confirm", "done",     "yes",         "yesToAll", "no",
                                    "noToAll", "noMemory", "badData", "askReadOnly", "askShared"};

namespace {
using json = nlohmann::json;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

bool GetString(const json& obj, const char* key, std::string* out, bool required, const std::string& where,
               std::string* error) {
  auto it = obj.find(key);
  if (it == obj.end()) return !required || Fail(error, where + ": \"" + key + "\" is missing");
  if (!it->is_string()) return Fail(error, where + ": \"" + key + "\" must be a string");
  *out = it->get<std::string>();
  // Every text ends up NUL-terminated in the machine: a NUL inside would silently cut it.
  if (out->find('\0') != std::string::npos) return Fail(error, where + ": \"" + key + "\" holds a NUL character");
  return true;
}

// The first key that occurs twice in one object, with the path of that object ("files[2]"), or
// false when there is none. JSON leaves duplicates open; a manifest refuses them, since
// whichever copy won, the other would go unnoticed. A SAX pass builds nothing, so a manifest
// of many files costs one walk over its text.
class DuplicateKeyFinder : public nlohmann::json_sax<json> {
 public:
  bool found = false;
  std::string where, twice;  // the object's path and the key given twice in it

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(false); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    Level& top = stack_.back();
    if (!top.keys.insert(k).second) {
      where = top.path;
      twice = k;
      found = true;
      return false;  // stops the parse
    }
    top.lastKey = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Level {
    bool isArray = false;
    size_t index = 0;         // next element of an array
    std::string path;         // of this object or array
    std::set<std::string> keys;
    std::string lastKey;      // of an object: the member being read
  };
  std::vector<Level> stack_;

  std::string ChildPath() const {
    if (stack_.empty()) return "manifest";
    const Level& top = stack_.back();
    if (top.isArray) return top.path + "[" + std::to_string(top.index) + "]";
    return top.path == "manifest" ? top.lastKey : top.path + "." + top.lastKey;
  }
  bool Value() {
    if (!stack_.empty() && stack_.back().isArray) ++stack_.back().index;
    return true;
  }
  bool Open(bool isArray) {
    Level l;
    l.isArray = isArray;
    l.path = ChildPath();
    stack_.push_back(std::move(l));
    return true;
  }
  bool Close() {
    if (!stack_.empty()) stack_.pop_back();
    return Value();
  }
};

bool FindDuplicateKey(const std::string& text, std::string* where, std::string* key) {
  DuplicateKeyFinder finder;
  json::sax_parse(text, &finder);
  if (!finder.found) return false;
  *where = finder.where;
  *key = finder.twice;
  return true;
}

bool CheckKeys(const json& obj, std::initializer_list<const char*> allowed, const std::string& where,
               std::string* error) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    bool known = false;
    for (const char* a : allowed) known = known || it.key() == a;
    if (!known)
      return Fail(error, where + ": unknown field \"" + it.key() + "\"" +
                             DidYouMean(it.key(), std::vector<std::string>(allowed.begin(), allowed.end())));
  }
  return true;
}

bool HasSeparator(const std::string& s) { return s.find_first_of("\\/") != std::string::npos; }

// A relative folder is "." or ".\A\B": each component a plain name, never "." or "..".
bool GoodRelativeFolder(const std::string& f) {
  if (f == ".") return true;
  if (f.size() < 3 || f[0] != '.' || f[1] != '\\') return false;
  std::stringstream parts(f.substr(2));
  std::string c;
  while (std::getline(parts, c, '\\'))
    if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos) return false;
  return true;
}

// A source is a relative host path (with /), or one below {bin}; it never climbs with "..".
bool GoodSource(const std::string& s) {
  std::string rest = s.rfind("{bin}/", 0) == 0 ? s.substr(6) : s;
  if (rest.empty() || rest[0] == '/' || rest.find_first_of("{}\\") != std::string::npos) return false;
  std::stringstream parts(rest);
  std::string c;
  while (std::getline(parts, c, '/'))
    if (c == "..") return false;
  return true;
}

bool GoodName(const std::string& n) { return !n.empty() && n != "." && n != ".." && !HasSeparator(n); }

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
    if (name == "bin" && !allowBin) return Fail(error, "\"" + text + "\": {bin} names a host folder and is allowed only in a source");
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

bool ParseManifest(const std::string& text, Manifest* m, std::string* error) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) return Fail(error, "manifest: not valid JSON: " + JsonSyntaxError(text));
  if (!j.is_object()) return Fail(error, "manifest: must be a JSON object");
  std::string dupWhere, dupKey;
  if (FindDuplicateKey(text, &dupWhere, &dupKey))
    return Fail(error, dupWhere + ": \"" + dupKey + "\" is given twice");
  if (!CheckKeys(j, {"product", "installFolder", "uninstaller", "uninstallKey", "codepage", "texts", "files",
                     "shortcuts", "registry"},
                 "manifest", error))
    return false;
  if (!GetString(j, "product", &m->product, true, "manifest", error) ||
      !GetString(j, "installFolder", &m->installFolder, true, "manifest", error) ||
      !GetString(j, "uninstaller", &m->uninstaller, false, "manifest", error) ||
      !GetString(j, "uninstallKey", &m->uninstallKey, true, "manifest", error))
    return false;
  if (m->product.empty()) return Fail(error, "manifest: \"product\" is empty");
  if (!GoodName(m->uninstaller)) return Fail(error, "manifest: \"uninstaller\" must be a plain file name");
  if (m->uninstallKey.empty() || HasSeparator(m->uninstallKey))
    return Fail(error, "manifest: \"uninstallKey\" must be one key name without a backslash");
  if (j.contains("codepage")) {
    if (!j["codepage"].is_number_unsigned()) return Fail(error, "manifest: \"codepage\" must be a number");
    m->codepage = j["codepage"].get<unsigned>();
  }
  if (j.contains("texts")) {
    const json& t = j["texts"];
    if (!t.is_object()) return Fail(error, "manifest: \"texts\" must be an object");
    for (auto it = t.begin(); it != t.end(); ++it) {
      int slot = -1;
      for (int s = 0; s < 11; ++s)
        if (it.key() == kTextSlots[s]) slot = s;
      if (slot < 0)
        return Fail(error, "texts: unknown text \"" + it.key() + "\"" +
                               DidYouMean(it.key(), std::vector<std::string>(kTextSlots, kTextSlots + 11)));
      if (!it->is_string()) return Fail(error, "texts." + it.key() + ": must be a string");
      m->texts[slot] = it->get<std::string>();
      if (m->texts[slot].find('\0') != std::string::npos)
        return Fail(error, "texts." + it.key() + ": holds a NUL character");
    }
  }
  if (j.contains("files")) {
    if (!j["files"].is_array()) return Fail(error, "manifest: \"files\" must be an array");
    for (size_t i = 0; i < j["files"].size(); ++i) {
      const json& f = j["files"][i];
      std::string where = "files[" + std::to_string(i) + "]";
      if (!f.is_object()) return Fail(error, where + ": must be an object");
      if (!CheckKeys(f, {"folder", "name", "source", "target", "flags", "readOnly", "fontName"}, where, error)) return false;
      ManifestFile e;
      e.folder = ".";
      if (!GetString(f, "folder", &e.folder, false, where, error) || !GetString(f, "name", &e.name, true, where, error) ||
          !GetString(f, "source", &e.source, false, where, error) ||
          !GetString(f, "target", &e.target, false, where, error) ||
          !GetString(f, "fontName", &e.fontName, false, where, error))
        return false;
      where += " (" + e.name + ")";
      if (!GoodName(e.name)) return Fail(error, where + ": \"name\" must be a plain file name");
      if (!e.source.empty() && !GoodSource(e.source))
        return Fail(error, where + ": source \"" + e.source +
                               "\" must be a path relative to the manifest (with /) or below {bin}, never climbing with \"..\"");
      if (e.source.empty() == e.target.empty())
        return Fail(error, where + ": needs either a \"source\" (a file to copy) or a \"target\" (a shortcut)");
      if (e.folder.empty()) return Fail(error, where + ": \"folder\" is empty");
      if (e.folder[0] == '.' && !GoodRelativeFolder(e.folder))
        return Fail(error, where + ": folder \"" + e.folder + "\" must be \".\" or \".\\Sub\\Folder\"");
      if (f.contains("flags")) {
        if (!f["flags"].is_array()) return Fail(error, where + ": \"flags\" must be an array");
        for (const json& fl : f["flags"]) {
          std::string s = fl.is_string() ? fl.get<std::string>() : fl.dump();
          if (s == "shared") e.flags |= 1;
          else if (s == "font") e.flags |= 2;
          else if (s == "selfreg") e.flags |= 4;
          else
            return Fail(error, where + ": unknown flag " + (fl.is_string() ? "\"" + s + "\"" : s) +
                                   DidYouMean(s, {"shared", "font", "selfreg"}));
        }
      }
      if (f.contains("readOnly")) {
        if (!f["readOnly"].is_boolean()) return Fail(error, where + ": \"readOnly\" must be true or false");
        e.readOnly = f["readOnly"].get<bool>();
      }
      m->files.push_back(e);
    }
  }
  if (j.contains("shortcuts")) {
    if (!j["shortcuts"].is_array()) return Fail(error, "manifest: \"shortcuts\" must be an array");
    for (size_t i = 0; i < j["shortcuts"].size(); ++i) {
      const json& s = j["shortcuts"][i];
      std::string where = "shortcuts[" + std::to_string(i) + "]";
      if (!s.is_object()) return Fail(error, where + ": must be an object");
      if (!CheckKeys(s, {"folder", "name", "target"}, where, error)) return false;
      ManifestShortcut e;
      if (!GetString(s, "folder", &e.folder, true, where, error) || !GetString(s, "name", &e.name, true, where, error) ||
          !GetString(s, "target", &e.target, false, where, error))
        return false;
      where += " (" + e.name + ")";
      if (!GoodName(e.name)) return Fail(error, where + ": \"name\" must be a plain file name");
      if (e.folder.empty() || e.folder[0] == '.')
        return Fail(error, where + ": \"folder\" must be an absolute folder (a shortcut's folder is used as stored)");
      m->shortcuts.push_back(e);
    }
  }
  if (j.contains("registry")) {
    if (!j["registry"].is_array()) return Fail(error, "manifest: \"registry\" must be an array");
    for (size_t i = 0; i < j["registry"].size(); ++i) {
      const json& k = j["registry"][i];
      std::string where = "registry[" + std::to_string(i) + "]";
      if (!k.is_object()) return Fail(error, where + ": must be an object");
      if (!CheckKeys(k, {"root", "subkey", "values", "removeOnUninstall", "ownedParents"}, where, error)) return false;
      ManifestKey e;
      if (!GetString(k, "root", &e.root, true, where, error) || !GetString(k, "subkey", &e.subkey, true, where, error))
        return false;
      where += " (" + e.subkey + ")";
      e.rootValue = RootValue(e.root);
      if (e.rootValue == 0)
        return Fail(error, where + ": unknown root \"" + e.root + "\"" +
                               DidYouMean(e.root, {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                   "HKEY_USERS", "HKEY_CURRENT_CONFIG"}));
      if (e.subkey.empty() || e.subkey[0] == '\\' || e.subkey.back() == '\\' || e.subkey.find("\\\\") != std::string::npos)
        return Fail(error, where + ": \"subkey\" must be a key path without empty parts");
      if (k.contains("removeOnUninstall")) {
        if (!k["removeOnUninstall"].is_boolean()) return Fail(error, where + ": \"removeOnUninstall\" must be true or false");
        e.removeOnUninstall = k["removeOnUninstall"].get<bool>();
      }
      if (k.contains("ownedParents")) {
        size_t parts = static_cast<size_t>(std::count(e.subkey.begin(), e.subkey.end(), '\\'));
        if (!k["ownedParents"].is_number_unsigned() || k["ownedParents"].get<uint64_t>() > parts)
          return Fail(error, where + ": \"ownedParents\" must be a number from 0 to the " + std::to_string(parts) +
                                 " keys above it");
        if (!e.removeOnUninstall && k["ownedParents"].get<uint64_t>() > 0)
          return Fail(error, where + ": \"ownedParents\" names keys to remove, and the key itself is kept");
        e.ownedParents = static_cast<unsigned>(k["ownedParents"].get<uint64_t>());
      }
      if (k.contains("values")) {
        if (!k["values"].is_object()) return Fail(error, where + ": \"values\" must be an object");
        for (auto it = k["values"].begin(); it != k["values"].end(); ++it) {
          ManifestValue v;
          v.name = it.key() == "@" ? "" : it.key();
          if (v.name.find('\0') != std::string::npos)
            return Fail(error, where + ": a value name holds a NUL character");
          if (it->is_string()) {
            v.text = it->get<std::string>();
            if (v.text.find('\0') != std::string::npos)
              return Fail(error, where + ": value \"" + it.key() + "\" holds a NUL character");
          } else if (it->is_number_unsigned() && it->get<uint64_t>() <= 0xFFFFFFFFu) {
            v.isDword = true;
            v.dword = static_cast<uint32_t>(it->get<uint64_t>());
          } else {
            return Fail(error, where + ": value \"" + it.key() + "\" must be a string or a number 0..4294967295");
          }
          e.values.push_back(v);
        }
      }
      m->registry.push_back(e);
    }
    // The parents a key owns, each listed once, after the keys as given (so that each keeps its
    // index); one the manifest lists itself is not added again.
    auto listed = [m](uint32_t root, const std::string& subkey) {
      for (const ManifestKey& k : m->registry)
        if (k.rootValue == root && EqualNoCase(k.subkey, subkey)) return true;
      return false;
    };
    for (size_t i = 0, given = m->registry.size(); i < given; ++i) {
      std::string subkey = m->registry[i].subkey;
      for (unsigned n = 0; n < m->registry[i].ownedParents; ++n) {
        subkey.erase(subkey.rfind('\\'));
        if (listed(m->registry[i].rootValue, subkey)) continue;
        ManifestKey parent;
        parent.root = m->registry[i].root;
        parent.rootValue = m->registry[i].rootValue;
        parent.subkey = subkey;
        parent.parentOf = static_cast<int>(i);
        m->registry.push_back(parent);
      }
    }
  }
  return true;
}

bool LoadManifest(const std::string& hostPath, Manifest* m, std::string* error) {
  std::string text;
  if (!ReadHostFile(hostPath, &text, error)) return false;
  if (!ParseManifest(text, m, error)) {
    if (error) *error = hostPath + ": " + *error;
    return false;
  }
  std::string dir = hostPath;
  size_t slash = dir.find_last_of(kHostSeparators);
  m->hostDir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  // A folder as a source would install an empty file. Sources below {bin} are checked where
  // {bin} is known, with the rest of the install.
  // A source through a link is refused here too, named with its entry.
  for (size_t i = 0; i < m->files.size(); ++i) {
    const ManifestFile& f = m->files[i];
    if (f.source.empty() || f.source.rfind("{bin}", 0) == 0) continue;
    std::string where = hostPath + ": files[" + std::to_string(i) + "] (" + f.name + "): ", source;
    std::string why;
    if (!SourceHostPath(*m, f.source, {}, &source, &why)) return Fail(error, where + why);
    struct stat st;
    if (stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return Fail(error, where + "source \"" + f.source +
                             "\" is a folder, not a file");
  }
  return true;
}

}  // namespace tidalix
