// SPDX-License-Identifier: MIT
// The install's checks: everything it can see before it changes the machine. Every text and
// name in the machine's code page, every name and path valid for Windows, nothing on the machine
// where the install needs a folder or puts a file, every source a readable file, the uninstaller's
// block buildable. What they find is the plan the install's steps carry out (install_plan.h).
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "tools/tidalix/install_plan.h"
#include "tools/tidalix/architecture.h"
#include "tools/tidalix/block.h"
#include "tools/tidalix/run_program.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/pack.h"
#include "windows.h"

namespace tidalix {

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

bool IsExecutableName(const std::string& name) {
  if (name.size() <= 4) return false;
  std::string ext = name.substr(name.size() - 4);
  return EqualNoCase(ext, ".EXE") || EqualNoCase(ext, ".DLL");
}

std::string Folded(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

size_t KeySeparator(const std::string& path, size_t from, unsigned codepage) {
  for (size_t i = from; i < path.size(); ++i) {
    if (path[i] == '\\') return i;
    if (IsDBCSLeadByteEx(codepage, static_cast<BYTE>(path[i])) && i + 1 < path.size()) ++i;
  }
  return std::string::npos;
}

namespace {

// Why Windows would refuse `name` (UTF-8) as a file or folder name, or "".
std::string BadName(const std::string& name) {
  if (name.empty()) return "an empty name";
  for (unsigned char c : name) {
    if (c < 0x20) return "a control character, which Windows does not allow in a name";
    if (std::strchr("\\/:*?\"<>|", c))
      return std::string("the character '") + char(c) + "', which Windows does not allow in a name";
  }
  if (name.back() == ' ' || name.back() == '.') return "a blank or a dot at its end, which Windows drops";
  std::string base = name.substr(0, name.find('.'));
  for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (const char* d : kDevices)
    if (base == d) return "the name of a device (" + base + ")";
  if (base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' && base[3] <= '9')
    return "the name of a device (" + base + ")";
  return "";
}

class Checker {
 public:
  Checker(const Manifest& m, const InstallOptions& o, InstallPlan* plan, std::string* failure)
      : m_(m), o_(o), plan_(*plan), failure_(failure), cp_(plan->cp), values_(plan->values) {}

  bool Check() {
    if (!KnownCodepage(cp_))
      return Fail("machine.ini", "code page " + std::to_string(cp_) + " is not one this tool can convert");
    std::string why;
    if (!TakesArchitecture(m_.architecture, &why)) return Fail("architecture", why);
    const char* folder = o_.installFolder.empty() ? "installFolder" : "--install-folder";
    if (!AbsoluteFolder(folder, o_.installFolder.empty() ? m_.installFolder : o_.installFolder, &plan_.install))
      return false;
    if (!Room(folder, plan_.install, true)) return false;
    // Shortcut targets, registry values and other paths below it follow the folder taken.
    plan_.values = WithInstallFolder(plan_.values, U(plan_.install));
    if (!Ansi("product", m_.product, &plan_.product)) return false;
    std::string text;
    if (!Ansi("version", m_.version, &text) || !Ansi("publisher", m_.publisher, &text) || !Ansi("url", m_.url, &text))
      return false;
    std::string keyName;
    if (!Ansi("uninstallKey", m_.uninstallKey, &keyName)) return false;
    if (keyName.size() > kMaxName) return Fail("uninstallKey", "longer than a key name may be (255 bytes)");
    plan_.uninstallKey = std::string(kUninstallKey) + "\\" + keyName;
    plan_.uninstallRoot = UninstallRoot(m_);
    if (!Name("uninstaller", m_.uninstaller, &plan_.uninstaller)) return false;
    if (Joined(plan_.install, plan_.uninstaller).size() > kMaxPath)
      return Fail("uninstaller", "its path would be longer than a Windows path may be (259 bytes)");

    // Each file is planned here to be checked, and again when its step comes: of the files the
    // plan keeps each folder, and the paths that more than one file names.
    plan_.folders.assign(m_.files.folderCount(), std::string());
    std::vector<uint64_t> keys;
    keys.reserve(m_.files.size());
    for (size_t i = 0; i < m_.files.size(); ++i) {
      PlannedFile p;
      if (!File(i, &p, true)) return false;
      keys.push_back(PathKey(p.path));
    }
    std::sort(keys.begin(), keys.end());
    for (size_t i = 1; i < keys.size(); ++i)
      if (keys[i] == keys[i - 1] && (plan_.sharedPaths.empty() || plan_.sharedPaths.back() != keys[i]))
        plan_.sharedPaths.push_back(keys[i]);
    std::vector<uint64_t>().swap(keys);
    for (size_t i = 0; i < m_.shortcuts.size(); ++i) {
      const ManifestShortcut& s = m_.shortcuts[i];
      PlannedFile p;
      p.step = "shortcuts[" + std::to_string(i) + "] (" + s.name + ")";
      std::string ansi, error;
      if (!AbsoluteFolder(p.step, s.folder, &p.folder) || !Name(p.step, s.name, &p.name)) return false;
      p.path = Joined(p.folder, p.name);
      if (p.path.size() > kMaxPath)
        return Fail(p.step, "its path would be longer than a Windows path may be (259 bytes)");
      if (!Room(p.step, p.folder, true) || !Room(p.step, p.path, false)) return false;
      if (!ExpandPlaceholders(s.target, values_, false, &p.target, &error)) return Fail(p.step, error);
      if (!Ansi(p.step, p.target, &ansi)) return false;
      plan_.shortcuts.push_back(p);
    }
    for (size_t i = 0; i < m_.registry.size(); ++i) {
      const ManifestKey& k = m_.registry[i];
      PlannedKey p;
      p.step = "registry[" + std::to_string(i) + "] (" + k.subkey + ")";
      if (!Ansi(p.step, k.subkey, &p.subkey)) return false;
      for (size_t start = 0; start < p.subkey.size();) {
        size_t cut = KeySeparator(p.subkey, start, cp_);
        if ((cut == std::string::npos ? p.subkey.size() : cut) - start > kMaxName)
          return Fail(p.step, "a key name longer than the registry takes (255 bytes)");
        start = cut == std::string::npos ? p.subkey.size() : cut + 1;
      }
      for (const ManifestValue& v : k.values) {
        PlannedValue pv;
        std::string expanded, error;
        if (!Ansi(p.step, v.name, &pv.name)) return false;
        if (!v.isDword) {
          if (!ExpandPlaceholders(v.text, values_, false, &expanded, &error)) return Fail(p.step, error);
          if (!Ansi(p.step + ": value \"" + v.name + "\"", expanded, &pv.text)) return false;
        }
        p.values.push_back(pv);
      }
      plan_.keys.push_back(p);
    }

    // The uninstaller: its block must build and its template take it.
    unsigned textCp = m_.codepage ? m_.codepage : cp_;
    if (!KnownCodepage(textCp)) return Fail("codepage", "code page " + std::to_string(textCp) + " is not known");
    BlockContent content;
    BlockFiles files;
    std::string error, image;
    if (!PlanBlock(m_, values_, plan_.install, textCp, cp_, false, &content, &files, &error))
      return Fail("uninstaller", error);
    plan_.templatePath = o_.templatePath.empty() ? DefaultTemplatePath() : o_.templatePath;
    if (!ReadHostFile(plan_.templatePath, &image, &error) ||
        !TemplateFits(m_.architecture, image, plan_.templatePath, &error) ||
        !AttachBlockFiles(&image, content, files, &error))
      return Fail("uninstaller", error);
    return InstalledCopy();
  }

  // The plan of the file `i`; with `check`, what is on the machine at its folder and path and its
  // source are checked as well. Its folder is worked out at its first file and kept.
  bool File(size_t i, PlannedFile* out, bool check) {
    const ManifestFile f = m_.files[i];
    PlannedFile& p = *out;
    p = PlannedFile();
    p.step = "files[" + std::to_string(i) + "] (" + f.name + ")";
    std::string& folder = plan_.folders[m_.files.folderOf(i)];
    if (folder.empty()) {
      std::string planned;
      if (f.folder[0] == '.') {
        planned = plan_.install;
        std::string rest = f.folder.size() > 2 ? f.folder.substr(2) : "", part;
        for (size_t start = 0; start < rest.size();) {
          size_t cut = rest.find('\\', start);
          if (!Name(p.step, rest.substr(start, cut == std::string::npos ? std::string::npos : cut - start), &part))
            return false;
          planned = Joined(planned, part);
          start = cut == std::string::npos ? rest.size() : cut + 1;
        }
      } else if (!AbsoluteFolder(p.step, f.folder, &planned)) {
        return false;
      }
      folder = planned;
    }
    p.folder = folder;
    if (!Name(p.step, f.name, &p.name)) return false;
    p.path = Joined(p.folder, p.name);
    if (p.path.size() > kMaxPath)
      return Fail(p.step, "its path would be longer than a Windows path may be (259 bytes)");
    if (check && (!Room(p.step, p.folder, true) || !Room(p.step, p.path, false))) return false;
    std::string error;
    if (!f.target.empty()) {
      std::string ansi;
      if (!ExpandPlaceholders(f.target, values_, false, &p.target, &error)) return Fail(p.step, error);
      if (!Ansi(p.step, p.target, &ansi)) return false;
    } else {
      if (!SourceHostPath(m_, f.source, values_, &p.source, &error)) return Fail(p.step, error);
      if (check && !CheckHostFile(p.source, &error)) return Fail(p.step, "source \"" + f.source + "\": " + error);
    }
    if (f.flags & 2) {
      if (f.fontName.empty()) p.fontValue = p.name.substr(0, p.name.rfind('.')) + " (TrueType)";
      else if (!Ansi(p.step + ": fontName", f.fontName, &p.fontValue)) return false;
    }
    return true;
  }

 private:
  // An install over the installed copy counts each shared file once per product: the files the
  // old uninstaller's block lists as shared were counted by the install that wrote it. A block
  // that cannot be read leaves every count to be raised again, which keeps a shared file longer
  // than needed rather than removing one another product may use.
  bool InstalledCopy() {
    std::string error;
    if (!RegKeyExists(plan_.uninstallRoot, plan_.uninstallKey, &plan_.over, &error))
      return Fail("uninstallKey", U(error));
    if (!plan_.over) return true;
    std::string line, program, image;
    std::vector<std::string> args;
    MachineFile exe;
    if (!RegGetString(plan_.uninstallRoot, plan_.uninstallKey, "UninstallString", &line) ||
        !SplitCommandLine(line, &program, &args)) {
      plan_.unread = "its Uninstall key names no uninstaller";
      return true;
    }
    if (!LookUp(program, &exe, &error) || !exe.exists || exe.isDirectory || !ReadHostFile(exe.host, &image, &error)) {
      plan_.unread = "its uninstaller " + U(program) + " cannot be read" + (error.empty() ? "" : " (" + U(error) + ")");
      return true;
    }
    BlockReport block = ReadBlock(image, ToUtf8, cp_);
    if (!block.ok) {
      plan_.unread = "the block of its uninstaller " + U(program) + " cannot be read (" + block.failure + ")";
      return true;
    }
    std::string folder = program.substr(0, program.find_last_of('\\'));
    std::set<std::string> listed;
    for (size_t i = 0; i < m_.files.size(); ++i) {
      PlannedFile p;
      if ((m_.files.flags(i) & FE_SHARED) && File(i, &p, false)) listed.insert(Folded(p.path));
    }
    for (const BlockFile& f : block.content.files) {
      if (!(f.flags & FE_SHARED) || f.name.empty()) continue;
      bool relative = f.folder == "." || f.folder.rfind(".\\", 0) == 0;
      std::string path = Joined(relative ? folder + f.folder.substr(1) : f.folder, f.name);
      if (!plan_.counted.insert(Folded(path)).second) continue;
      if (!listed.count(Folded(path))) plan_.dropped.push_back(path);
    }
    return true;
  }

  // Records what failed: `where` and `why` in UTF-8.
  bool Fail(const std::string& where, const std::string& why) {
    *failure_ = where + ": " + why;
    return false;
  }
  // A text in the machine's code page (a path, a message naming one), in UTF-8.
  std::string U(const std::string& ansi) const { return ToUtf8(ansi, cp_); }

  // A UTF-8 text in the machine's code page.
  bool Ansi(const std::string& where, const std::string& utf8, std::string* out) {
    if (ToAnsi(utf8, cp_, out)) return true;
    return Fail(where, "the machine's code page " + std::to_string(cp_) + " cannot represent \"" + utf8 + "\"");
  }

  // A name for a file or folder (UTF-8), in the machine's code page.
  bool Name(const std::string& where, const std::string& utf8, std::string* out) {
    std::string why = BadName(utf8);
    if (!why.empty()) return Fail(where, "\"" + utf8 + "\" has " + why);
    if (!Ansi(where, utf8, out)) return false;
    if (out->size() > kMaxName)
      return Fail(where,
                  "\"" + utf8 + "\" takes " + std::to_string(out->size()) + " bytes, more than a name may (255)");
    return true;
  }

  // An absolute Windows folder, placeholders expanded, in the machine's code page.
  bool AbsoluteFolder(const std::string& where, const std::string& text, std::string* out) {
    std::string expanded, error;
    if (!ExpandPlaceholders(text, values_, false, &expanded, &error)) return Fail(where, error);
    char drive = expanded.empty() ? 0 : static_cast<char>(expanded[0] & ~0x20);
    if (expanded.size() < 3 || drive < 'A' || drive > 'Z' || expanded[1] != ':' || expanded[2] != '\\')
      return Fail(where, "\"" + expanded + "\" is not an absolute Windows path (C:\\...)");
    std::string ansi = expanded.substr(0, 3), part;
    size_t start = 3;
    while (start < expanded.size()) {
      size_t cut = expanded.find('\\', start);
      std::string component = expanded.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
      start = cut == std::string::npos ? expanded.size() : cut + 1;
      if (component.empty() && start >= expanded.size()) break;  // a trailing backslash
      if (!Name(where, component, &part)) return false;
      ansi = Joined(ansi, part);
    }
    if (ansi.size() > kMaxPath)
      return Fail(where, "\"" + expanded + "\" is longer than a Windows path may be (259 bytes)");
    *out = ansi;
    return true;
  }

  // What is at `path` now must be able to take what the install puts there. Each folder is
  // looked at once; below a folder that is not there, nothing is either.
  bool Room(const std::string& where, const std::string& path, bool folder) {
    std::string folded = Folded(path);
    if (folder && roomChecked_.count(folded)) return true;
    if (BelowMissingFolder(folded)) {
      if (folder) roomChecked_[folded] = true;
      return true;
    }
    MachineFile f;
    bool there = LookUp(path, &f, nullptr) && f.exists;
    if (folder && (!there || f.isDirectory)) roomChecked_[folded] = !there;
    if (!there) return true;  // not there (yet): made by the install
    if (folder && !f.isDirectory) return Fail(where, U(path) + " is a file, where the install needs a folder");
    if (!folder && f.isDirectory) return Fail(where, U(path) + " is a folder, where the install puts a file");
    return true;
  }

  // Whether a folder above `folded` (a folded path) is one Room found missing.
  bool BelowMissingFolder(const std::string& folded) const {
    size_t cut = folded.find_last_of('\\');
    if (cut == std::string::npos || cut < 3) return false;
    auto it = roomChecked_.find(folded.substr(0, cut));
    return it != roomChecked_.end() && it->second;
  }

  const Manifest& m_;
  const InstallOptions& o_;
  InstallPlan& plan_;
  std::string* failure_;
  unsigned cp_;
  const Placeholders& values_;
  // Folders Room looked at (folded path): true when nothing is there, false for a folder.
  std::map<std::string, bool> roomChecked_;
};

}  // namespace

bool PlanInstall(const Manifest& manifest, const InstallOptions& options, InstallPlan* plan, std::string* failure) {
  plan->cp = MachineCodepage();
  plan->values = MachinePlaceholders();
  for (const auto& [name, value] : options.placeholders) plan->values[name] = value;
  Checker checker(manifest, options, plan, failure);
  return checker.Check();
}

bool PlanFile(const Manifest& manifest, InstallPlan* plan, size_t i, PlannedFile* out, std::string* failure) {
  static const InstallOptions kNone;
  Checker checker(manifest, kNone, plan, failure);
  return checker.File(i, out, false);
}

uint64_t PathKey(const std::string& path) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : path) {
    h ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace tidalix
