// `tidalix install`: what an installer does, from a manifest, all or nothing. First it checks
// everything it can without changing the machine: every text and name in the machine's code
// page, every name and path valid for Windows, every source a readable file, the uninstaller's
// block buildable. Then it creates the install folder and its subfolders and copies the files;
// raises the shared-file counts; loads fonts and lists them in the Fonts key; registers
// self-registering servers (each in a process of its own where the computer has one, so that no
// server code runs in the tool: CallServer in computer.h); marks read-only files; creates the shortcuts; writes the product's
// keys; packs the uninstaller into the install folder; and writes the product's Uninstall key.
// Every change is journalled first; when a step fails, the journal is played back newest first
// (files and folders removed or put back, counts and values restored, fonts unloaded, servers
// unregistered), so the machine is left as it was.
#include "tools/tidalix/install.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/tidalix/commands.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/pack.h"
#include "windows.h"

namespace tidalix {
namespace {

constexpr size_t kMaxName = 255;     // a file, folder or key name, in bytes of the code page
constexpr size_t kMaxPath = 259;     // a whole path, MAX_PATH less its terminator

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

bool IsExecutableName(const std::string& name) {
  if (name.size() <= 4) return false;
  std::string ext = name.substr(name.size() - 4);
  return EqualNoCase(ext, ".EXE") || EqualNoCase(ext, ".DLL");
}

// Why Windows would refuse `name` (UTF-8) as a file or folder name, or "".
std::string BadName(const std::string& name) {
  if (name.empty()) return "an empty name";
  for (unsigned char c : name) {
    if (c < 0x20) return "a control character, which Windows does not allow in a name";
    if (std::strchr("\\/:*?\"<>|", c)) return std::string("the character '") + char(c) + "', which Windows does not allow in a name";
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

// One change the install made, and what it takes to put the machine back.
struct Change {
  enum Kind { kFolder, kFile, kValue, kKey, kFont, kServer, kCount } kind;
  std::string path{};      // folder, file, font or server
  bool existed = false;    // a file that was there before ...
  std::string before{};    // ... with this content ...
  DWORD attributes = 0;    // ... and these attributes
  uint32_t root = 0;       // a value or a key
  std::string subkey{}, name{};
  RegValueState old{};     // a value as it was
  uint32_t raised = 0;     // a shared count: by how much the install raised it
};

// Holds the machine's SharedDLLs mutex while it lives (no mutex: the count goes ahead alone).
class SharedCountLock {
 public:
  SharedCountLock() : h_(CreateMutexA(nullptr, FALSE, kSharedDllsMutex)) {
    if (h_) WaitForSingleObject(h_, INFINITE);
  }
  ~SharedCountLock() {
    if (h_) {
      ReleaseMutex(h_);
      CloseHandle(h_);
    }
  }
  SharedCountLock(const SharedCountLock&) = delete;
  SharedCountLock& operator=(const SharedCountLock&) = delete;

 private:
  HANDLE h_;
};

uint32_t CountOf(const RegValueState& v, bool* counted) {
  uint32_t count = 0;
  *counted = v.exists && v.data.size() == 4;
  for (int i = 0; *counted && i < 4; ++i) count |= uint32_t(static_cast<unsigned char>(v.data[i])) << (8 * i);
  return count;
}

class Installer {
 public:
  Installer(const Manifest& m, const InstallOptions& o, InstallReport* r)
      : m_(m), o_(o), report_(r), cp_(MachineCodepage()), values_(MachinePlaceholders()) {
    for (const auto& [name, value] : o.placeholders) values_[name] = value;
  }

  bool Install() {
    if (!Check()) return false;
    report_->checked = true;
    if (Run()) return true;
    Undo();
    return false;
  }

 private:
  // Records what failed: `where` and `why` in UTF-8.
  bool Fail(const std::string& where, const std::string& why) {
    report_->failure = where + ": " + why;
    return false;
  }
  // A text in the machine's code page (a path, a message naming one), in UTF-8.
  std::string U(const std::string& ansi) const { return ToUtf8(ansi, cp_); }

  // ---- Checks: nothing here changes the machine ----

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
      return Fail(where, "\"" + utf8 + "\" takes " + std::to_string(out->size()) + " bytes, more than a name may (255)");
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

  struct PlannedFile {
    std::string step, folder, name, path, source, target, fontValue;  // target: of a shortcut, UTF-8
  };
  struct PlannedValue {
    std::string name, text;
  };
  struct PlannedKey {
    std::string step, subkey;
    std::vector<PlannedValue> values;
  };

  bool Check() {
    if (!KnownCodepage(cp_))
      return Fail("machine.ini", "code page " + std::to_string(cp_) + " is not one this tool can convert");
    if (!AbsoluteFolder("installFolder", m_.installFolder, &install_)) return false;
    if (!Room("installFolder", install_, true)) return false;
    if (!Ansi("product", m_.product, &product_)) return false;
    std::string keyName;
    if (!Ansi("uninstallKey", m_.uninstallKey, &keyName)) return false;
    if (keyName.size() > kMaxName) return Fail("uninstallKey", "longer than a key name may be (255 bytes)");
    uninstallKey_ = std::string(kUninstallKey) + "\\" + keyName;
    if (!Name("uninstaller", m_.uninstaller, &uninstaller_)) return false;
    if (Joined(install_, uninstaller_).size() > kMaxPath)
      return Fail("uninstaller", "its path would be longer than a Windows path may be (259 bytes)");

    for (size_t i = 0; i < m_.files.size(); ++i) {
      const ManifestFile& f = m_.files[i];
      PlannedFile p;
      p.step = "files[" + std::to_string(i) + "] (" + f.name + ")";
      if (f.folder[0] == '.') {
        p.folder = install_;
        std::string rest = f.folder.size() > 2 ? f.folder.substr(2) : "", part;
        for (size_t start = 0; start < rest.size();) {
          size_t cut = rest.find('\\', start);
          if (!Name(p.step, rest.substr(start, cut == std::string::npos ? std::string::npos : cut - start), &part))
            return false;
          p.folder = Joined(p.folder, part);
          start = cut == std::string::npos ? rest.size() : cut + 1;
        }
      } else if (!AbsoluteFolder(p.step, f.folder, &p.folder)) {
        return false;
      }
      if (!Name(p.step, f.name, &p.name)) return false;
      p.path = Joined(p.folder, p.name);
      if (p.path.size() > kMaxPath) return Fail(p.step, "its path would be longer than a Windows path may be (259 bytes)");
      if (!Room(p.step, p.folder, true) || !Room(p.step, p.path, false)) return false;
      std::string error;
      if (!f.target.empty()) {
        std::string ansi;
        if (!ExpandPlaceholders(f.target, values_, false, &p.target, &error)) return Fail(p.step, error);
        if (!Ansi(p.step, p.target, &ansi)) return false;
      } else {
        if (!SourceHostPath(m_, f.source, values_, &p.source, &error)) return Fail(p.step, error);
        if (!CheckHostFile(p.source, &error)) return Fail(p.step, "source \"" + f.source + "\": " + error);
      }
      if (f.flags & 2) {
        if (f.fontName.empty()) p.fontValue = p.name.substr(0, p.name.rfind('.')) + " (TrueType)";
        else if (!Ansi(p.step + ": fontName", f.fontName, &p.fontValue)) return false;
      }
      files_.push_back(p);
    }
    for (size_t i = 0; i < m_.shortcuts.size(); ++i) {
      const ManifestShortcut& s = m_.shortcuts[i];
      PlannedFile p;
      p.step = "shortcuts[" + std::to_string(i) + "] (" + s.name + ")";
      std::string ansi, error;
      if (!AbsoluteFolder(p.step, s.folder, &p.folder) || !Name(p.step, s.name, &p.name)) return false;
      p.path = Joined(p.folder, p.name);
      if (p.path.size() > kMaxPath) return Fail(p.step, "its path would be longer than a Windows path may be (259 bytes)");
      if (!Room(p.step, p.folder, true) || !Room(p.step, p.path, false)) return false;
      if (!ExpandPlaceholders(s.target, values_, false, &p.target, &error)) return Fail(p.step, error);
      if (!Ansi(p.step, p.target, &ansi)) return false;
      shortcuts_.push_back(p);
    }
    for (size_t i = 0; i < m_.registry.size(); ++i) {
      const ManifestKey& k = m_.registry[i];
      PlannedKey p;
      p.step = "registry[" + std::to_string(i) + "] (" + k.subkey + ")";
      if (!Ansi(p.step, k.subkey, &p.subkey)) return false;
      for (size_t start = 0; start < p.subkey.size();) {
        size_t cut = KeySeparator(p.subkey, start);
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
      keys_.push_back(p);
    }

    // The uninstaller: its block must build and its template take it.
    unsigned textCp = m_.codepage ? m_.codepage : cp_;
    if (!KnownCodepage(textCp)) return Fail("codepage", "code page " + std::to_string(textCp) + " is not known");
    BlockContent content;
    std::string error, image, packed;
    if (!BuildBlockContent(m_, values_, install_, textCp, cp_, false, &content, &error)) return Fail("uninstaller", error);
    template_ = o_.templatePath.empty() ? DefaultTemplatePath() : o_.templatePath;
    if (!ReadHostFile(template_, &image, &error) || !AttachBlock(image, EncodeBlock(content), &packed, &error))
      return Fail("uninstaller", error);
    return true;
  }

  // The next key separator at or after `from`: the registry splits key paths between characters,
  // so the second byte of a double-byte character is never one.
  size_t KeySeparator(const std::string& path, size_t from) const {
    for (size_t i = from; i < path.size(); ++i) {
      if (path[i] == '\\') return i;
      if (IsDBCSLeadByteEx(cp_, static_cast<BYTE>(path[i])) && i + 1 < path.size()) ++i;
    }
    return std::string::npos;
  }

  // ---- Changes, each journalled before it is made ----

  void Announce(const std::string& step) {
    if (o_.beforeChange) o_.beforeChange(step);
  }

  // Makes the folder (and those above it) and gives its path with the case on disk. Each folder
  // is looked up once; one this install made is known whole: it holds what the install put there.
  bool Folder(const std::string& step, const std::string& windowsPath, std::string* onDisk) {
    auto known = folders_.find(Folded(windowsPath));
    if (known != folders_.end()) {
      *onDisk = known->second.file.windows;
      return true;
    }
    Announce(step + ": folder " + windowsPath);
    std::vector<std::string> made;
    std::string error;
    bool ok = MakeFolders(windowsPath, &made, &error);
    for (const std::string& f : made) {
      journal_.push_back({Change::kFolder, f});
      report_->done.push_back("created folder " + f);
    }
    MachineFile f;
    if (!ok || !LookUp(windowsPath, &f, &error)) return Fail(step, U(error));
    *onDisk = f.windows;
    KnownFolder& k = folders_[Folded(windowsPath)];
    k.file = f;
    k.made = !made.empty() && EqualNoCase(made.back(), f.windows);
    return true;
  }

  // A path with the letters A-Z folded, as names of a folder are told apart.
  static std::string Folded(const std::string& path) {
    std::string out = path;
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }

  // Copies a file into a folder this install made, when it holds no file of that name yet (a
  // name with '~' might be another's short name, and goes the general way). False in *handled
  // when it takes the general way.
  bool CopyNew(PlannedFile& p, bool* handled) {
    *handled = false;
    auto folder = folders_.find(Folded(p.folder));
    if (folder == folders_.end() || !folder->second.made || p.name.find('~') != std::string::npos) return true;
    std::set<std::string>& names = folder->second.names;
    if (!names.insert(Folded(p.name)).second) return true;
    *handled = true;
    Announce(p.step + ": copy: write " + p.path);
    journal_.push_back({Change::kFile, p.path});
    std::string error;
    if (!CopyIntoNewFile(folder->second.file, p.name, p.source, IsExecutableName(p.name), &error))
      return Fail(p.step + ": copy", U(error));
    return true;
  }

  // Journals the file at `path` as it is, before it is written.
  bool RecordFile(const std::string& step, const std::string& path) {
    Announce(step + ": write " + path);
    Change c{Change::kFile, path};
    MachineFile before;
    std::string error;
    if (!LookUp(path, &before, &error)) return Fail(step, U(error));
    if (before.exists) {
      c.existed = true;
      c.attributes = GetFileAttributesA(path.c_str());
      if (c.attributes == INVALID_FILE_ATTRIBUTES || !ReadHostFile(before.host, &c.before, &error))
        return Fail(step, U(path) + ": the file in place cannot be read, to be put back on failure");
    }
    journal_.push_back(c);
    return true;
  }

  bool Write(const std::string& step, const std::string& path, const std::string& bytes, bool executable) {
    std::string error;
    if (!RecordFile(step, path)) return false;
    if (!WriteMachineFile(path, bytes, executable, &error)) return Fail(step, U(error));
    return true;
  }

  bool Shortcut(const std::string& step, const std::string& path, const std::string& target) {
    std::string error;
    if (!RecordFile(step, path)) return false;
    if (!WriteShortcut(path, target, &error)) return Fail(step, U(error));
    return true;
  }

  // Records the keys of `subkey` that are missing now, shallowest first, so that undoing deletes
  // the deepest first.
  bool RecordKeys(const std::string& step, uint32_t root, const std::string& subkey) {
    std::string error;
    bool missing = false;
    for (size_t cut = 0;; ++cut) {
      cut = KeySeparator(subkey, cut);
      std::string prefix = subkey.substr(0, cut);
      bool exists = true;
      if (!missing && !RegKeyExists(root, prefix, &exists, &error)) return Fail(step, U(error));
      missing = missing || !exists;
      if (missing) {
        Change c{Change::kKey};
        c.root = root;
        c.subkey = prefix;
        journal_.push_back(c);
      }
      if (cut == std::string::npos) break;
    }
    return true;
  }

  // Sets a value, journalling the keys it creates and the value as it was.
  bool Value(const std::string& step, uint32_t root, const std::string& subkey, const std::string& name,
             uint32_t type, const std::string& data) {
    Announce(step + ": value \"" + name + "\" of " + subkey);
    Change c{Change::kValue};
    c.root = root;
    c.subkey = subkey;
    c.name = name;
    std::string error;
    if (!RegReadValue(root, subkey, name, &c.old, &error)) return Fail(step, U(error));
    if (!RecordKeys(step, root, subkey)) return false;
    // A value that fails to be set stays as it was (each registry call is whole or nothing);
    // the keys made on the way are journalled already.
    if (!RegWriteValue(root, subkey, name, type, data, &error)) return Fail(step, U(error));
    journal_.push_back(c);
    return true;
  }

  static std::string Sz(const std::string& text) { return text + '\0'; }
  static std::string Dword(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
  }

  bool Run() {
    if (!Folder("installFolder", install_, &install_)) return false;
    for (size_t i = 0; i < files_.size(); ++i)
      if (!File(m_.files[i], files_[i])) return false;
    for (PlannedFile& s : shortcuts_) {
      if (!Folder(s.step, s.folder, &s.folder)) return false;
      s.path = Joined(s.folder, s.name);
      if (!Shortcut(s.step, s.path, s.target)) return false;
      report_->done.push_back("created shortcut " + s.path);
    }
    for (size_t i = 0; i < keys_.size(); ++i)
      if (!Key(m_.registry[i], keys_[i])) return false;
    // The uninstaller first, so that the Uninstall key never names one that is not there.
    std::string exe = Joined(install_, uninstaller_);
    PackOptions o;
    o.out = ToUtf8(exe, cp_);
    o.templatePath = template_;
    std::string error;
    if (!RecordFile("pack the uninstaller", exe)) return false;
    if (!Pack(m_, o, &error)) return Fail("pack the uninstaller " + o.out, U(error));
    report_->done.push_back("packed " + exe);
    std::string command = exe.find(' ') != std::string::npos ? "\"" + exe + "\"" : exe;
    std::string step = "Uninstall key " + m_.uninstallKey;
    if (!Value(step, kHKLM, uninstallKey_, "DisplayName", REG_SZ, Sz(product_)) ||
        !Value(step, kHKLM, uninstallKey_, "UninstallString", REG_SZ, Sz(command)) ||
        !Value(step, kHKLM, uninstallKey_, "DisplayIcon", REG_SZ, Sz(exe + ",0")))
      return false;
    report_->done.push_back("wrote key HKEY_LOCAL_MACHINE\\" + uninstallKey_);
    return true;
  }

  bool File(const ManifestFile& f, PlannedFile& p) {
    if (!Folder(p.step, p.folder, &p.folder)) return false;
    p.path = Joined(p.folder, p.name);
    MachineFile before;
    std::string error, content;
    // Into a folder the install made, a new file is copied without looking (nothing was there).
    bool copied = false;
    if (f.target.empty() && !CopyNew(p, &copied)) return false;
    if (!copied) {
      if (!LookUp(p.path, &before, &error)) return Fail(p.step, U(error));
      if (auto folder = folders_.find(Folded(p.folder)); folder != folders_.end())
        folder->second.names.insert(Folded(p.name));
      if (f.target.empty()) {
        if (!ReadSourceFile(p.source, &content, &error)) return Fail(p.step, error);
        if (!Write(p.step + ": copy", p.path, content, IsExecutableName(p.name))) return false;
      } else if (!Shortcut(p.step + ": copy", p.path, p.target)) {
        return false;
      }
    }
    report_->done.push_back((f.target.empty() ? "copied " : "created shortcut ") + p.path);

    if (f.flags & 1) {
      // Read and written back under the mutex other installs and the uninstallers hold; taken
      // back by what this install added, so that a change another run made meanwhile stays.
      Announce(p.step + ": shared count");
      SharedCountLock lock;
      Change c{Change::kCount};
      c.root = kHKLM;
      c.subkey = kSharedDllsKey;
      c.name = p.path;
      if (!RegReadValue(kHKLM, kSharedDllsKey, p.path, &c.old, &error)) return Fail(p.step + ": shared count", U(error));
      bool counted = false;
      uint32_t count = CountOf(c.old, &counted);
      c.raised = counted ? 1 : before.exists ? 2 : 1;
      count = counted ? count + 1 : c.raised;
      if (!RecordKeys(p.step + ": shared count", kHKLM, kSharedDllsKey)) return false;
      if (!RegWriteValue(kHKLM, kSharedDllsKey, p.path, REG_DWORD, Dword(count), &error))
        return Fail(p.step + ": shared count", U(error));
      journal_.push_back(c);
      report_->done.push_back("shared count of " + p.path + " is " + std::to_string(count));
    }
    if (f.flags & 2) {
      // Placeholder values are UTF-8, the folder is in the machine's code page.
      std::string fonts;
      bool inFonts = ToAnsi(values_["Fonts"], cp_, &fonts) && EqualNoCase(p.folder, fonts);
      std::string data = inFonts ? p.name : p.path;
      // A font the Fonts key already lists is loaded already (by the install before, or by the
      // restart since): loading it again would keep it in use after one uninstall.
      RegValueState listed;
      if (!RegReadValue(kHKLM, FontsKey(), p.fontValue, &listed, &error)) return Fail(p.step + ": Fonts key", U(error));
      std::string text = listed.data.substr(0, listed.data.find('\0'));
      if (listed.exists && (listed.type == REG_SZ || listed.type == REG_EXPAND_SZ) && EqualNoCase(text, data)) {
        report_->done.push_back("font " + p.path + " is installed already");
      } else {
        Announce(p.step + ": load the font");
        SetLastError(0);
        if (AddFontResourceA(p.path.c_str()) <= 0)
          return Fail(p.step + ": load the font", "AddFontResourceA failed (" + ErrorText(static_cast<long>(GetLastError())) + ")");
        journal_.push_back({Change::kFont, p.path});
        report_->done.push_back("loaded font " + p.path);
        if (!Value(p.step + ": Fonts key", kHKLM, FontsKey(), p.fontValue, REG_SZ, Sz(data))) return false;
        report_->done.push_back("font value \"" + p.fontValue + "\" in " + FontsKey());
        SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
      }
    }
    if (f.flags & 4) {
      Announce(p.step + ": DllRegisterServer");
      // Journalled first: a registration that fails half way is unregistered as well; one whose
      // entry never ran registered nothing. A server that was in place before is registered for
      // an earlier install already (registering is idempotent); unregistering it would break
      // that install, so it stays registered.
      if (!before.exists) journal_.push_back({Change::kServer, p.path});
      ServerOutcome outcome = CallServer(p.path, false, &error);
      if (outcome != kServerDone) {
        if (!before.exists && outcome != kServerFailed) journal_.pop_back();
        return Fail(p.step + ": DllRegisterServer", U(error));
      }
      report_->done.push_back("registered server " + p.path);
    }
    if (f.readOnly) {
      Announce(p.step + ": read-only");
      if (!SetReadOnly(p.path, &error)) return Fail(p.step + ": read-only", U(error));
      report_->done.push_back("made read-only " + p.path);
    }
    return true;
  }

  bool Key(const ManifestKey& k, const PlannedKey& p) {
    for (size_t i = 0; i < k.values.size(); ++i) {
      const ManifestValue& v = k.values[i];
      bool ok = v.isDword ? Value(p.step, k.rootValue, p.subkey, p.values[i].name, REG_DWORD, Dword(v.dword))
                          : Value(p.step, k.rootValue, p.subkey, p.values[i].name, REG_SZ, Sz(p.values[i].text));
      if (!ok) return false;
    }
    if (k.values.empty()) {
      // A key without values is created all the same.
      Announce(p.step + ": key");
      if (!RecordKeys(p.step, k.rootValue, p.subkey)) return false;
      HKEY h = nullptr;
      LONG rc = RegCreateKeyExA(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(k.rootValue))),
                                p.subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
      if (rc != ERROR_SUCCESS) return Fail(p.step, "the key cannot be created (" + ErrorText(rc) + ")");
      RegCloseKey(h);
    }
    report_->done.push_back("wrote key " + k.root + "\\" + p.subkey);
    return true;
  }

  // ---- Taking the changes back, newest first ----

  enum Outcome { kUndone, kNothingToUndo, kStuck };

  Outcome UndoOne(const Change& c, std::string* what) {
    std::string error;
    switch (c.kind) {
      case Change::kFolder:
        *what = "removed folder " + c.path;
        if (RemoveDirectoryA(c.path.c_str())) return kUndone;
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND) return kNothingToUndo;
        error = ErrorText(static_cast<long>(GetLastError()));
        break;
      case Change::kFile:
        if (c.existed) {
          *what = "put back " + c.path + " as it was";
          // A file the failed step never wrote is left as it is: writing it back could fail for
          // the same reason the step did (a program runs from it), and there is nothing to undo.
          // Its attributes alone may have been changed on the way to writing it.
          MachineFile now;
          std::string content;
          if (LookUp(c.path, &now, nullptr) && now.exists && !now.isDirectory &&
              ReadHostFile(now.host, &content, nullptr) && content == c.before) {
            if (GetFileAttributesA(c.path.c_str()) == c.attributes) return kNothingToUndo;
            if (SetFileAttributesA(c.path.c_str(), c.attributes)) return kUndone;
            error = ErrorText(static_cast<long>(GetLastError()));
            break;
          }
          if (WriteMachineFile(c.path, c.before, IsExecutableName(c.path), &error) &&
              SetFileAttributesA(c.path.c_str(), c.attributes))
            return kUndone;
          if (error.empty()) error = ErrorText(static_cast<long>(GetLastError()));
        } else {
          *what = "removed " + c.path;
          DWORD attributes = GetFileAttributesA(c.path.c_str());
          if (attributes == INVALID_FILE_ATTRIBUTES) return kNothingToUndo;  // never written
          if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(c.path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
          if (DeleteFileA(c.path.c_str())) return kUndone;
          error = ErrorText(static_cast<long>(GetLastError()));
        }
        break;
      case Change::kValue:
        *what = (c.old.exists ? "put back value \"" : "removed value \"") + c.name + "\" of " + c.subkey;
        if (c.old.exists ? RegWriteValue(c.root, c.subkey, c.name, c.old.type, c.old.data, &error)
                         : RegRemoveValue(c.root, c.subkey, c.name, &error))
          return kUndone;
        break;
      case Change::kCount: {
        *what = "lowered the shared count of " + c.name + " again";
        SharedCountLock lock;
        RegValueState now;
        bool counted = false;
        if (!RegReadValue(c.root, c.subkey, c.name, &now, &error)) break;
        uint32_t count = CountOf(now, &counted);
        if (!counted) return kNothingToUndo;
        count = count > c.raised ? count - c.raised : 0;
        if (count == 0 && !c.old.exists) {
          if (RegRemoveValue(c.root, c.subkey, c.name, &error)) return kUndone;
        } else if (RegWriteValue(c.root, c.subkey, c.name, REG_DWORD, Dword(count), &error)) {
          return kUndone;
        }
        break;
      }
      case Change::kKey: {
        *what = "removed key " + c.subkey;
        bool removed = false;
        if (RegRemoveEmptyKey(c.root, c.subkey, &removed, &error)) return removed ? kUndone : kNothingToUndo;
        break;
      }
      case Change::kFont:
        *what = "unloaded font " + c.path;
        RemoveFontResourceA(c.path.c_str());
        SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
        return kUndone;
      case Change::kServer: {
        *what = "unregistered server " + c.path;
        ServerOutcome outcome = CallServer(c.path, true, &error);
        // A server without DllUnregisterServer has nothing to take its registration back with.
        if (outcome == kServerDone || outcome == kServerNoEntry) return kUndone;
        break;
      }
    }
    *what += ": " + error;
    return kStuck;
  }

  void Undo() {
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
      std::string what;
      Outcome o = UndoOne(*it, &what);
      if (o == kUndone) report_->undone.push_back(what);
      else if (o == kStuck) report_->stuck.push_back(what);
    }
  }

  const Manifest& m_;
  const InstallOptions& o_;
  InstallReport* report_;
  struct KnownFolder {
    MachineFile file;
    bool made = false;             // this install created it ...
    std::set<std::string> names;   // ... and put these names (folded) in it
  };
  std::map<std::string, KnownFolder> folders_;  // by folded Windows path as the install names it
  // Folders Room looked at (folded path): true when nothing is there, false for a folder.
  std::map<std::string, bool> roomChecked_;

  // Whether a folder above `folded` (a folded path) is one Room found missing.
  bool BelowMissingFolder(const std::string& folded) const {
    size_t cut = folded.find_last_of('\\');
    if (cut == std::string::npos || cut < 3) return false;
    auto it = roomChecked_.find(folded.substr(0, cut));
    return it != roomChecked_.end() && it->second;
  }
  unsigned cp_;
  Placeholders values_;
  // What the checks found, in the machine's code page.
  std::string install_, product_, uninstallKey_, uninstaller_, template_;
  std::vector<PlannedFile> files_, shortcuts_;
  std::vector<PlannedKey> keys_;
  std::vector<Change> journal_;
};

}  // namespace

bool InstallProduct(const Manifest& manifest, const InstallOptions& options, InstallReport* report) {
  Installer installer(manifest, options, report);
  return installer.Install();
}

int InstallCommand(const std::string& manifestPath, const std::string& machine) {
  std::string error;
  Manifest m;
  if (!OpenMachine(machine, &error) || !LoadManifest(manifestPath, &m, &error)) {
    std::fprintf(stderr, "tidalix install: %s\n", error.c_str());
    return 1;
  }
  unsigned cp = MachineCodepage();
  InstallReport r;
  if (!InstallProduct(m, {}, &r)) {
    std::fprintf(stderr, "tidalix install: %s\n", r.failure.c_str());
    if (!r.checked) {
      std::fprintf(stderr, "tidalix install: nothing was changed\n");
      return 1;
    }
    std::fprintf(stderr, "tidalix install: undone, newest first:%s\n", r.undone.empty() ? " nothing was done yet" : "");
    for (const std::string& line : r.undone) std::fprintf(stderr, "  %s\n", ToUtf8(line, cp).c_str());
    if (r.stuck.empty()) {
      std::fprintf(stderr, "tidalix install: the machine is as it was before the install\n");
    } else {
      std::fprintf(stderr, "tidalix install: these could not be undone, so the machine is not as it was:\n");
      for (const std::string& line : r.stuck) std::fprintf(stderr, "  %s\n", ToUtf8(line, cp).c_str());
    }
    return 1;
  }
  for (const std::string& line : r.done) std::printf("  %s\n", ToUtf8(line, cp).c_str());
  std::printf("installed %s\n", m.product.c_str());
  return 0;
}

}  // namespace tidalix
