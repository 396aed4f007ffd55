// SPDX-License-Identifier: MIT
// Reading and checking the product manifest's fields, and loading a manifest (see manifest.h):
// each fault at its place (manifest_fields.h), the faultless manifest read as a stream
// (manifest_stream.cpp), its warnings (manifest_warnings.cpp).
#include "tools/tidalix/manifest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "tools/tidalix/block.h"
#include "tools/tidalix/computer.h"
#include "tools/tidalix/json_error.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/manifest_fields.h"
#include "tools/tidalix/suggest.h"

namespace tidalix {

const char* const kTextSlots[11] = {"caption", "confirm",  "done",    "yes",         "yesToAll", "no",
                                    "noToAll", "noMemory", "badData", "askReadOnly", "askShared"};

namespace {
using json = nlohmann::json;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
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

// A file's folder "{InstallFolder}" or "{InstallFolder}\Sub" as the "." or ".\Sub" it names, so
// that the install makes it and the uninstall removes it like any folder below the install folder.
std::string RelativeToInstallFolder(const std::string& folder) {
  const std::string placeholder = std::string("{") + kInstallFolderPlaceholder + "}";
  if (folder.rfind(placeholder, 0) != 0) return folder;
  if (folder.size() > placeholder.size() && folder[placeholder.size()] != '\\') return folder;
  return "." + folder.substr(placeholder.size());
}

}  // namespace

namespace manifest_detail {

// In a text the uninstaller formats with one path, once it holds "%s": the first percent
// sequence other than that one "%s" and "%%", which the formatting would take as a conversion
// of an argument never passed; "" when there is none.
std::string StrayConversion(const std::string& text) {
  if (text.find("%s") == std::string::npos) return "";
  int strings = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == 's' && ++strings == 1) {
      ++i;
      continue;
    }
    return text.substr(i, 2);
  }
  return "";
}

void ReadTexts(const Object& o, Manifest* m) {
  auto t = o.j.find("texts");
  if (t == o.j.end()) return;
  if (!t->is_object()) {
    o.issues.Add("/texts", "manifest: \"texts\" must be an object");
    return;
  }
  for (auto it = t->begin(); it != t->end(); ++it) {
    std::string at = "/texts" + JsonPointerStep(it.key()), where = "texts." + it.key();
    int slot = -1;
    for (int s = 0; s < 11; ++s)
      if (it.key() == kTextSlots[s]) slot = s;
    if (slot < 0) {
      o.issues.Add(at, "texts: unknown text \"" + it.key() + "\"" +
                           DidYouMean(it.key(), std::vector<std::string>(kTextSlots, kTextSlots + 11)));
      continue;
    }
    if (!it->is_string()) {
      o.issues.Add(at, where + ": must be a string");
      continue;
    }
    std::string text = it->get<std::string>();
    if (text.find('\0') != std::string::npos) {
      o.issues.Add(at, where + ": holds a NUL character");
      continue;
    }
    // An empty text would show a blank box or a blank button; a text left out takes the
    // built-in one instead.
    if (text.empty()) {
      o.issues.Add(at, where + ": is empty; leave it out to take the built-in text of the computer's language");
      continue;
    }
    if ((slot == 9 || slot == 10) && text.find("%s") == std::string::npos) {
      o.issues.Add(at, where + ": has no \"%s\"; the prompt names the file where it stands");
      continue;
    }
    if (slot >= 7) {
      std::string stray = StrayConversion(text);
      if (!stray.empty()) {
        o.issues.Add(at, where + ": \"" + stray + "\" would be read as a second conversion beside the \"%s\"; " +
                             "a percent sign is written \"%%\" in it");
        continue;
      }
    }
    m->texts[slot] = text;
  }
}

// One element of "files", the `i`th: a file to copy or a shortcut, checked, into m->files.
void ReadFile(Issues& issues, const json& f, size_t i, Manifest* m) {
  std::string at = "/files/" + std::to_string(i), where = "files[" + std::to_string(i) + "]";
  if (!f.is_object()) {
    issues.Add(at, where + ": must be an object");
    return;
  }
  Object e{f, at, where, issues};
  e.Known({"folder", "name", "source", "target", "flags", "readOnly", "fontName"});
  ManifestFile file;
  file.folder = ".";
  bool ok = e.String("folder", &file.folder, false);
  ok = e.String("name", &file.name, true) && ok;
  ok = e.String("source", &file.source, false) && ok;
  ok = e.String("target", &file.target, false) && ok;
  ok = e.String("fontName", &file.fontName, false) && ok;
  e.where += " (" + file.name + ")";
  if (f.contains("name") && f["name"].is_string() && !GoodName(file.name))
    ok = issues.Add(e.At("name"), e.where + ": \"name\" must be a plain file name");
  if (!file.source.empty() && !GoodSource(file.source))
    ok = issues.Add(
        e.At("source"),
        e.where + ": source \"" + file.source +
            "\" must be a path relative to the manifest (with /) or below {bin}, never climbing with \"..\"");
  if (file.source.empty() == file.target.empty())
    ok = issues.Add(at, e.where + ": needs either a \"source\" (a file to copy) or a \"target\" (a shortcut)");
  std::string written = file.folder;
  file.folder = RelativeToInstallFolder(written);
  if (file.folder.empty()) {
    ok = issues.Add(e.At("folder"), e.where + ": \"folder\" is empty");
  } else if (file.folder[0] == '.' && !GoodRelativeFolder(file.folder)) {
    ok = issues.Add(e.At("folder"), e.where + ": folder \"" + written + "\" must be \".\" or \".\\Sub\\Folder\"" +
                                        (written == file.folder ? "" : " (or {InstallFolder} and the same below it)"));
  }
  if (f.contains("flags")) {
    if (!f["flags"].is_array()) {
      ok = issues.Add(e.At("flags"), e.where + ": \"flags\" must be an array");
    } else {
      for (size_t k = 0; k < f["flags"].size(); ++k) {
        const json& fl = f["flags"][k];
        std::string s = fl.is_string() ? fl.get<std::string>() : fl.dump();
        if (s == "shared") file.flags |= 1;
        else if (s == "font") file.flags |= 2;
        else if (s == "selfreg") file.flags |= 4;
        else
          ok = issues.Add(e.At("flags") + "/" + std::to_string(k), e.where + ": unknown flag " +
                                                                       (fl.is_string() ? "\"" + s + "\"" : s) +
                                                                       DidYouMean(s, {"shared", "font", "selfreg"}));
      }
    }
  }
  ok = e.Bool("readOnly", &file.readOnly) && ok;
  if (ok) m->files.push_back(std::move(file));
}

void ReadFiles(const Object& o, Manifest* m) {
  if (!o.Array("files") || !o.j.contains("files")) return;
  const json& files = o.j["files"];
  for (size_t i = 0; i < files.size(); ++i) ReadFile(o.issues, files[i], i, m);
}

void ReadShortcuts(const Object& o, Manifest* m) {
  if (!o.Array("shortcuts") || !o.j.contains("shortcuts")) return;
  const json& shortcuts = o.j["shortcuts"];
  for (size_t i = 0; i < shortcuts.size(); ++i) {
    const json& s = shortcuts[i];
    std::string at = "/shortcuts/" + std::to_string(i), where = "shortcuts[" + std::to_string(i) + "]";
    if (!s.is_object()) {
      o.issues.Add(at, where + ": must be an object");
      continue;
    }
    Object e{s, at, where, o.issues};
    e.Known({"folder", "name", "target"});
    ManifestShortcut shortcut;
    bool ok = e.String("folder", &shortcut.folder, true);
    ok = e.String("name", &shortcut.name, true) && ok;
    ok = e.String("target", &shortcut.target, false) && ok;
    e.where += " (" + shortcut.name + ")";
    if (s.contains("name") && s["name"].is_string() && !GoodName(shortcut.name))
      ok = o.issues.Add(e.At("name"), e.where + ": \"name\" must be a plain file name");
    if (s.contains("folder") && s["folder"].is_string() && (shortcut.folder.empty() || shortcut.folder[0] == '.'))
      ok = o.issues.Add(e.At("folder"),
                        e.where + ": \"folder\" must be an absolute folder (a shortcut's folder is used as stored)");
    if (ok) m->shortcuts.push_back(shortcut);
  }
}

void ReadRegistry(const Object& o, Manifest* m) {
  if (!o.Array("registry") || !o.j.contains("registry")) return;
  const json& registry = o.j["registry"];
  for (size_t i = 0; i < registry.size(); ++i) {
    const json& k = registry[i];
    std::string at = "/registry/" + std::to_string(i), where = "registry[" + std::to_string(i) + "]";
    if (!k.is_object()) {
      o.issues.Add(at, where + ": must be an object");
      continue;
    }
    Object e{k, at, where, o.issues};
    e.Known({"root", "subkey", "values", "removeOnUninstall", "ownedParents"});
    ManifestKey key;
    bool ok = e.String("root", &key.root, true);
    bool subkey = e.String("subkey", &key.subkey, true);
    ok = subkey && ok;
    e.where += " (" + key.subkey + ")";
    if (k.contains("root") && k["root"].is_string()) {
      key.rootValue = RootValue(key.root);
      if (key.rootValue == 0)
        ok = o.issues.Add(e.At("root"),
                          e.where + ": unknown root \"" + key.root + "\"" +
                              DidYouMean(key.root, {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                    "HKEY_USERS", "HKEY_CURRENT_CONFIG"}));
    }
    if (subkey && (key.subkey.empty() || key.subkey[0] == '\\' || key.subkey.back() == '\\' ||
                   key.subkey.find("\\\\") != std::string::npos))
      ok = o.issues.Add(e.At("subkey"), e.where + ": \"subkey\" must be a key path without empty parts");
    ok = e.Bool("removeOnUninstall", &key.removeOnUninstall) && ok;
    if (k.contains("ownedParents")) {
      size_t parts = static_cast<size_t>(std::count(key.subkey.begin(), key.subkey.end(), '\\'));
      const json& owned = k["ownedParents"];
      if (!owned.is_number_unsigned() || owned.get<uint64_t>() > parts)
        ok = o.issues.Add(e.At("ownedParents"), e.where + ": \"ownedParents\" must be a number from 0 to the " +
                                                    std::to_string(parts) + " keys above it");
      else if (!key.removeOnUninstall && owned.get<uint64_t>() > 0)
        ok = o.issues.Add(e.At("ownedParents"),
                          e.where + ": \"ownedParents\" names keys to remove, and the key itself is kept");
      else key.ownedParents = static_cast<unsigned>(owned.get<uint64_t>());
    }
    if (k.contains("values")) {
      const json& values = k["values"];
      if (!values.is_object()) {
        ok = o.issues.Add(e.At("values"), e.where + ": \"values\" must be an object");
      } else {
        for (auto it = values.begin(); it != values.end(); ++it) {
          std::string vat = e.At("values") + JsonPointerStep(it.key());
          ManifestValue v;
          v.name = it.key() == "@" ? "" : it.key();
          if (v.name.find('\0') != std::string::npos) {
            ok = o.issues.Add(vat, e.where + ": a value name holds a NUL character");
          } else if (it->is_string()) {
            v.text = it->get<std::string>();
            if (v.text.find('\0') != std::string::npos)
              ok = o.issues.Add(vat, e.where + ": value \"" + it.key() + "\" holds a NUL character");
          } else if (it->is_number_unsigned() && it->get<uint64_t>() <= 0xFFFFFFFFu) {
            v.isDword = true;
            v.dword = static_cast<uint32_t>(it->get<uint64_t>());
          } else {
            ok = o.issues.Add(vat, e.where + ": value \"" + it.key() + "\" must be a string or a number 0..4294967295");
          }
          key.values.push_back(v);
        }
      }
    }
    if (ok) m->registry.push_back(key);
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

// A web address as the list of programs opens it: http:// or https:// and a host, no blank or
// control character.
bool GoodUrl(const std::string& url) {
  size_t scheme = url.rfind("https://", 0) == 0 ? 8 : url.rfind("http://", 0) == 0 ? 7 : 0;
  if (scheme == 0 || url.size() == scheme || url[scheme] == '/') return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

// What the list of installed programs shows of the product besides its name, and the build of the
// tool that installs it.
void ReadAppsEntry(const Object& o, Manifest* m) {
  for (auto [key, field] : {std::pair{"version", &m->version}, std::pair{"publisher", &m->publisher}})
    if (o.String(key, field, false) && o.j.contains(key) && field->empty())
      o.issues.Add(o.At(key), std::string("manifest: \"") + key + "\" is empty; leave it out when there is none");
  if (o.String("url", &m->url, false) && o.j.contains("url") && !GoodUrl(m->url))
    o.issues.Add("/url", "manifest: \"url\" must be a web address (http:// or https:// and a host, no blank)");
  if (o.String("architecture", &m->architecture, false) && m->architecture != "x86" && m->architecture != "x64")
    o.issues.Add("/architecture",
                 "manifest: unknown architecture \"" + m->architecture + "\"; it is \"x86\" (the default) or \"x64\"");
}

// The placeholders of folders that only an administrator may write into: a per-user product
// installs nothing there.
constexpr const char* kMachineFolders[] = {"{Windows}", "{System}",         "{ProgramFiles}",  "{CommonFiles}",
                                           "{Fonts}",   "{CommonPrograms}", "{CommonDesktop}", "{CommonStartMenu}"};

// "scope", and the install folder a per-user product takes when it names none: a folder of its
// own below the user's programs, {LocalAppData}\Programs. Read before "installFolder".
void ReadScope(const Object& o, Manifest* m) {
  std::string scope = "machine";
  if (!o.String("scope", &scope, false)) return;
  if (scope == "user") m->perUser = true;
  else if (scope != "machine")
    o.issues.Add(o.At("scope"), "manifest: \"scope\" must be \"machine\" (all users) or \"user\" (the current user)");
}

// A per-user product writes only where its user may: no key of HKEY_LOCAL_MACHINE (nor
// HKEY_CLASSES_ROOT, a view of it), no machine-wide folder, no shared count, font or server
// registration, which all live in the machine's part of the registry.
void CheckUserScope(const Manifest& m, Issues& issues) {
  if (!m.perUser) return;
  const std::string why = " needs an administrator, and \"scope\" is \"user\"";
  auto machineFolder = [](const std::string& folder) {
    for (const char* f : kMachineFolders)
      if (folder.rfind(f, 0) == 0) return std::string(f);
    return std::string();
  };
  for (size_t i = 0; i < m.files.size(); ++i) {
    const ManifestFile& f = m.files[i];
    std::string at = "/files/" + std::to_string(i), where = "files[" + std::to_string(i) + "] (" + f.name + ")";
    if (!machineFolder(f.folder).empty())
      issues.Add(at + "/folder", where + ": a file in " + machineFolder(f.folder) + why);
    if (f.flags & 1) issues.Add(at + "/flags", where + ": a shared file (its count is kept for all users)" + why);
    if (f.flags & 2) issues.Add(at + "/flags", where + ": a font (installed for all users)" + why);
    if (f.flags & 4) issues.Add(at + "/flags", where + ": a self-registering server (registered for all users)" + why);
  }
  for (size_t i = 0; i < m.shortcuts.size(); ++i)
    if (!machineFolder(m.shortcuts[i].folder).empty())
      issues.Add("/shortcuts/" + std::to_string(i) + "/folder", "shortcuts[" + std::to_string(i) + "] (" +
                                                                    m.shortcuts[i].name + "): a shortcut in " +
                                                                    machineFolder(m.shortcuts[i].folder) + why);
  for (size_t i = 0; i < m.registry.size(); ++i) {
    const ManifestKey& k = m.registry[i];
    constexpr uint32_t kClassesRoot = 0x80000000u;
    if (k.parentOf >= 0 || (k.rootValue != kHKLM && k.rootValue != kClassesRoot)) continue;
    issues.Add("/registry/" + std::to_string(i) + "/root",
               "registry[" + std::to_string(i) + "] (" + k.subkey + "): a key of " + k.root + why);
  }
  if (!machineFolder(m.installFolder).empty())
    issues.Add("/installFolder", "manifest: \"installFolder\" in " + machineFolder(m.installFolder) + why);
}

// Checks the whole manifest, read as `j`; every fault goes to `issues`.
void CheckManifest(const json& j, const JsonPlaces& places, Manifest* m, Issues& issues) {
  if (!j.is_object()) {
    issues.Add("", "manifest: must be a JSON object");
    return;
  }
  // JSON leaves duplicates open; a manifest refuses them, since whichever copy won, the other
  // would go unnoticed.
  for (const JsonPlaces::Twice& t : places.twice) issues.Put(t.place, t.object + ": \"" + t.key + "\" is given twice");
  Object o{j, "", "manifest", issues};
  o.Known({"product", "installFolder", "uninstaller", "uninstallKey", "version", "publisher", "url", "architecture",
           "scope", "codepage", "texts", "files", "shortcuts", "registry"});
  if (o.String("product", &m->product, true) && m->product.empty())
    issues.Add("/product", "manifest: \"product\" is empty");
  ReadScope(o, m);
  o.String("installFolder", &m->installFolder, !m->perUser);
  if (m->perUser && !j.contains("installFolder")) m->installFolder = "{LocalAppData}\\Programs\\" + m->product;
  // {InstallFolder} is what installFolder (or the folder chosen instead) comes to: it cannot be
  // part of it.
  if (m->installFolder.find(std::string("{") + kInstallFolderPlaceholder + "}") != std::string::npos)
    issues.Add("/installFolder", std::string("manifest: \"installFolder\" names {") + kInstallFolderPlaceholder +
                                     "}, which is the install folder itself");
  if (j.contains("uninstaller") && o.String("uninstaller", &m->uninstaller, false) && !GoodName(m->uninstaller))
    issues.Add("/uninstaller", "manifest: \"uninstaller\" must be a plain file name");
  if (o.String("uninstallKey", &m->uninstallKey, true) && (m->uninstallKey.empty() || HasSeparator(m->uninstallKey)))
    issues.Add("/uninstallKey", "manifest: \"uninstallKey\" must be one key name without a backslash");
  ReadAppsEntry(o, m);
  if (j.contains("codepage")) {
    if (!j["codepage"].is_number_unsigned() || j["codepage"].get<uint64_t>() > 0xFFFFFFFFu)
      issues.Add("/codepage", "manifest: \"codepage\" must be a number");
    else m->codepage = j["codepage"].get<unsigned>();
  }
  ReadTexts(o, m);
  ReadFiles(o, m);
  ReadShortcuts(o, m);
  ReadRegistry(o, m);
  CheckUserScope(*m, issues);
}

// Reads and checks the whole manifest; every fault goes to `issues`, at its place.
void ReadManifest(const std::string& text, const JsonPlaces& places, Manifest* m, Issues& issues) {
  CheckManifest(json::parse(text, nullptr, false), places, m, issues);
}

// A folder as a source would install an empty file. Sources below {bin} are checked where
// {bin} is known, with the rest of the install.
// A source through a link is refused here too, named with its entry.
void CheckSources(const Manifest& m, Issues& issues) {
  for (size_t i = 0; i < m.files.size(); ++i) {
    const ManifestFile& f = m.files[i];
    if (f.source.empty() || f.source.rfind("{bin}", 0) == 0) continue;
    std::string at = "/files/" + std::to_string(i) + "/source",
                where = "files[" + std::to_string(i) + "] (" + f.name + "): ";
    std::string source, why;
    if (!SourceHostPath(m, f.source, {}, &source, &why)) {
      issues.Add(at, where + why);
      continue;
    }
    struct stat st;
    if (stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      issues.Add(at, where + "source \"" + f.source + "\" is a folder, not a file");
  }
}

// The place and reason of the syntax error of a text that is not JSON, as a fault line led by
// `prefix`; "" for JSON, whose places then go to `places`.
std::string SyntaxFault(const std::string& text, const std::string& prefix, JsonPlaces* places) {
  JsonPlace at;
  std::string reason;
  if (JsonSyntaxErrorAt(text, &at, &reason))
    return prefix + std::to_string(at.line) + ":" + std::to_string(at.column) + ": manifest: not valid JSON: " + reason;
  LocateJson(text, places);
  return "";
}

}  // namespace manifest_detail

using namespace manifest_detail;

FileTable::Record FileTable::Made(const ManifestFile& f) {
  Record r{};
  auto [it, fresh] = known_.try_emplace(f.folder, static_cast<uint32_t>(folders_.size()));
  if (fresh) folders_.push_back(arena_.Put(f.folder));
  r.folder = it->second;
  r.name = arena_.Put(f.name);
  r.source = arena_.Put(f.source);
  r.target = arena_.Put(f.target);
  r.fontName = arena_.Put(f.fontName);
  r.flags = f.flags;
  r.readOnly = f.readOnly;
  return r;
}

void FileTable::push_back(const ManifestFile& f) { records_.push_back(Made(f)); }

void FileTable::Set(size_t i, const ManifestFile& f) { records_[i] = Made(f); }

const ManifestFile FileTable::operator[](size_t i) const {
  const Record& r = records_[i];
  ManifestFile f;
  f.folder = arena_.Text(folders_[r.folder]);
  f.name = arena_.Text(r.name);
  f.source = arena_.Text(r.source);
  f.target = arena_.Text(r.target);
  f.fontName = arena_.Text(r.fontName);
  f.flags = r.flags;
  f.readOnly = r.readOnly;
  return f;
}

void FileTable::shrink_to_fit() {
  arena_.shrink_to_fit();
  records_.shrink_to_fit();
  folders_.shrink_to_fit();
}

uint32_t UninstallRoot(const Manifest& m) { return m.perUser ? kHKCU : kHKLM; }

const char* UninstallRootName(const Manifest& m) { return m.perUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE"; }

bool ParseManifest(const std::string& text, Manifest* m, std::string* error) {
  Manifest streamed = *m;
  if (StreamManifest(text, &streamed)) {
    *m = std::move(streamed);
    return true;
  }
  JsonPlaces places;
  std::string syntax = SyntaxFault(text, "", &places);
  if (!syntax.empty()) return Fail(error, syntax);
  Issues issues(places);
  ReadManifest(text, places, m, issues);
  return issues.empty() || Fail(error, issues.Text(""));
}

bool LoadManifest(const std::string& hostPath, Manifest* m, std::string* error) {
  HostFileReader file;
  if (!file.Open(hostPath, error)) return false;
  std::string dir = hostPath;
  size_t slash = dir.find_last_of(kHostSeparators);
  m->hostDir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  // A manifest without a fault is read as a stream from its file; one with any is read again,
  // whole, to tell each fault at its place (and one with a warning, to tell the warning's).
  Manifest streamed = *m;
  std::string text;
  if (StreamManifest(&file, &streamed)) {
    Issues counted;
    CheckSources(streamed, counted);
    if (counted.empty()) {
      Issues quiet;
      Warnings(streamed, quiet);
      if (!quiet.empty()) {
        if (!ReadHostFile(hostPath, &text, error)) return false;
        JsonPlaces places;
        LocateJson(text, &places);
        Issues warnings(places);
        Warnings(streamed, warnings);
        streamed.warnings = warnings.Text(hostPath + ":");
        std::fprintf(stderr, "%s\n", streamed.warnings.c_str());
      }
      streamed.files.shrink_to_fit();  // read one by one, the files leave spare room behind them
      *m = std::move(streamed);
      return true;
    }
  }
  if (!ReadHostFile(hostPath, &text, error)) return false;
  JsonPlaces places;
  std::string syntax = SyntaxFault(text, hostPath + ":", &places);
  if (!syntax.empty()) return Fail(error, syntax);  // past it the text means nothing
  Issues issues(places);
  ReadManifest(text, places, m, issues);
  CheckSources(*m, issues);
  if (!issues.empty()) return Fail(error, issues.Text(hostPath + ":"));
  Issues warnings(places);
  Warnings(*m, warnings);
  if (!warnings.empty()) {
    m->warnings = warnings.Text(hostPath + ":");
    std::fprintf(stderr, "%s\n", m->warnings.c_str());
  }
  return true;
}

}  // namespace tidalix
