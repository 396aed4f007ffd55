// SPDX-License-Identifier: MIT
// `tidalix install`: what an installer does, from a manifest, all or nothing. First the checks
// (install_checks.cpp) plan everything without changing the machine. Then the steps here create
// the install folder and its subfolders and copy the files; raise the shared-file counts; load
// fonts and list them in the Fonts key; register self-registering servers (each in a process of
// its own where the computer has one, so that no server code runs in the tool: CallServer in
// computer.h); mark read-only files; create the shortcuts; write the product's keys; pack the
// uninstaller into the install folder; and write the product's Uninstall key. Every change is
// journalled first (undo_journal.h); when a step fails, the journal is played back newest first,
// so the machine is left as it was.
#include "tools/tidalix/install.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/tidalix/apps_entry.h"
#include "tools/tidalix/commands.h"
#include "tools/tidalix/install_plan.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/pack.h"
#include "tools/tidalix/undo_journal.h"
#include "windows.h"

namespace tidalix {
namespace {

void PutCount(std::string* out, size_t n) {
  for (; n >= 0x80; n >>= 7) out->push_back(static_cast<char>((n & 0x7F) | 0x80));
  out->push_back(static_cast<char>(n));
}

size_t GetCount(const std::string& in, size_t* at) {
  size_t n = 0;
  for (int shift = 0;; shift += 7) {
    unsigned char c = static_cast<unsigned char>(in[(*at)++]);
    n |= static_cast<size_t>(c & 0x7F) << shift;
    if (!(c & 0x80)) return n;
  }
}

}  // namespace

void ReportLines::push_back(const std::string& line) {
  size_t shared = 0;
  if (count_ % kRun == 0) {
    whole_.push_back(text_.size());
  } else {
    size_t most = std::min(line.size(), last_.size());
    while (shared < most && line[shared] == last_[shared]) ++shared;
  }
  PutCount(&text_, shared);
  PutCount(&text_, line.size() - shared);
  text_.append(line, shared, std::string::npos);
  last_ = line;
  ++count_;
}

void ReportLines::Next(size_t* at, std::string* line) const {
  size_t shared = GetCount(text_, at), own = GetCount(text_, at);
  line->resize(shared);
  line->append(text_, *at, own);
  *at += own;
}

std::string ReportLines::operator[](size_t k) const {
  size_t at = whole_[k / kRun];
  std::string line;
  for (size_t i = k / kRun * kRun; i <= k; ++i) Next(&at, &line);
  return line;
}

std::vector<std::string> ReportLines::Lines() const {
  std::vector<std::string> lines;
  for (const std::string& line : *this) lines.push_back(line);
  return lines;
}

ReportLines::Iterator::Iterator(const ReportLines* lines, size_t k) : lines_(lines), k_(k) {
  if (k_ < lines_->size()) lines_->Next(&at_, &line_);
}

ReportLines::Iterator& ReportLines::Iterator::operator++() {
  if (++k_ < lines_->size()) lines_->Next(&at_, &line_);
  return *this;
}

namespace {

class Installer {
 public:
  Installer(const Manifest& m, const InstallOptions& o, InstallReport* r) : m_(m), o_(o), report_(r) {}

  bool Install() {
    if (!PlanInstall(m_, o_, &plan_, &report_->failure)) return false;
    cp_ = plan_.cp;
    report_->checked = true;
    report_->over = plan_.over;
    if (!plan_.unread.empty())
      report_->done.push_back("the installed copy's shared files are counted again: " + plan_.unread);
    if (Run()) return true;
    PlayBack(journal_, &report_->undone, &report_->stuck);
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
      journal_.push_back({JournalEntry::kFolder, f});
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

  // Copies a file into a folder this install made, when it holds no file of that name yet: only
  // a path that another of the manifest's files names as well can be there already (a name with
  // '~' might be another's short name, and goes the general way too). False in *handled when it
  // takes the general way.
  bool CopyNew(PlannedFile& p, uint64_t key, bool* handled) {
    *handled = false;
    auto folder = folders_.find(Folded(p.folder));
    if (folder == folders_.end() || !folder->second.made || p.name.find('~') != std::string::npos) return true;
    if (std::binary_search(plan_.sharedPaths.begin(), plan_.sharedPaths.end(), key)) return true;
    *handled = true;
    Announce(p.step + ": copy: write " + p.path);
    journal_.push_back({JournalEntry::kFile, p.path});
    std::string error;
    if (!CopyIntoNewFile(folder->second.file, p.name, p.source, IsExecutableName(p.name), &error))
      return Fail(p.step + ": copy", U(error));
    return true;
  }

  // Journals the file at `path` as it is, before it is written.
  bool RecordFile(const std::string& step, const std::string& path) {
    Announce(step + ": write " + path);
    JournalEntry c{JournalEntry::kFile, path};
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
      cut = KeySeparator(subkey, cut, cp_);
      std::string prefix = subkey.substr(0, cut);
      bool exists = true;
      if (!missing && !RegKeyExists(root, prefix, &exists, &error)) return Fail(step, U(error));
      missing = missing || !exists;
      if (missing) {
        JournalEntry c{JournalEntry::kKey};
        c.root = root;
        c.subkey = prefix;
        journal_.push_back(c);
      }
      if (cut == std::string::npos) break;
    }
    return true;
  }

  // Sets a value, journalling the keys it creates and the value as it was.
  bool Value(const std::string& step, uint32_t root, const std::string& subkey, const std::string& name, uint32_t type,
             const std::string& data) {
    Announce(step + ": value \"" + name + "\" of " + subkey);
    JournalEntry c{JournalEntry::kValue};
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

  // Removes a value that is there, journalling it to be put back.
  bool RemoveValue(const std::string& step, uint32_t root, const std::string& subkey, const std::string& name) {
    JournalEntry c{JournalEntry::kValue};
    c.root = root;
    c.subkey = subkey;
    c.name = name;
    std::string error;
    if (!RegReadValue(root, subkey, name, &c.old, &error)) return Fail(step, U(error));
    if (!c.old.exists) return true;
    Announce(step + ": remove value \"" + name + "\" of " + subkey);
    if (!RegRemoveValue(root, subkey, name, &error)) return Fail(step, U(error));
    journal_.push_back(c);
    return true;
  }

  static std::string Sz(const std::string& text) { return text + '\0'; }

  bool Run() {
    if (!Folder("installFolder", plan_.install, &plan_.install)) return false;
    // A file's plan is made when its step comes, and goes once the file is in place (the
    // journal and the report hold what they need of it).
    for (size_t i = 0; i < m_.files.size(); ++i) {
      PlannedFile p;
      if (!PlanFile(m_, &plan_, i, &p, &report_->failure) || !File(m_.files[i], p)) return false;
    }
    for (PlannedFile& s : plan_.shortcuts) {
      if (!Folder(s.step, s.folder, &s.folder)) return false;
      s.path = Joined(s.folder, s.name);
      if (!Shortcut(s.step, s.path, s.target)) return false;
      report_->done.push_back("created shortcut " + s.path);
    }
    for (const std::string& path : plan_.dropped)
      if (!Drop(path)) return false;
    for (size_t i = 0; i < plan_.keys.size(); ++i)
      if (!Key(m_.registry[i], plan_.keys[i])) return false;
    // The uninstaller first, so that the Uninstall key never names one that is not there.
    std::string exe = Joined(plan_.install, plan_.uninstaller);
    PackOptions o;
    o.out = ToUtf8(exe, cp_);
    o.templatePath = plan_.templatePath;
    std::string error;
    PackPlan packed;
    if (!RecordFile("pack the uninstaller", exe)) return false;
    if (!PackPlanned(m_, o, true, &packed, &error)) return Fail("pack the uninstaller " + o.out, U(error));
    report_->done.push_back("packed " + exe);
    return AppsEntry(packed);
  }

  // The product's entry in the list of programs: its Uninstall key (the user's for a per-user
  // product), sized by what the install put in place.
  bool AppsEntry(const PackPlan& packed) {
    std::string step = "Uninstall key " + m_.uninstallKey, error;
    std::vector<UninstallValue> values;
    uint32_t kb = InstalledKb(packed.files.Source(), plan_.install, packed.bytes);
    if (!UninstallValues(m_, packed.exe, kb, &values, &error)) return Fail(step, error);
    uint32_t root = plan_.uninstallRoot;
    for (const UninstallValue& v : values)
      if (!Value(step, root, plan_.uninstallKey, v.name, v.type, v.data)) return false;
    for (const std::string& name : DroppedValues(values))
      if (!RemoveValue(step, root, plan_.uninstallKey, name)) return false;
    report_->done.push_back(std::string("wrote key ") + UninstallRootName(m_) + "\\" + plan_.uninstallKey);
    return true;
  }

  bool File(const ManifestFile& f, PlannedFile& p) {
    const uint64_t key = PathKey(p.path);  // as planned, before the folder takes its case on disk
    if (!Folder(p.step, p.folder, &p.folder)) return false;
    p.path = Joined(p.folder, p.name);
    MachineFile before;
    std::string error, content;
    // Into a folder the install made, a new file is copied without looking (nothing was there).
    bool copied = false;
    if (f.target.empty() && !CopyNew(p, key, &copied)) return false;
    if (!copied) {
      if (!LookUp(p.path, &before, &error)) return Fail(p.step, U(error));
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
      JournalEntry c{JournalEntry::kCount};
      c.root = kHKLM;
      c.subkey = kSharedDllsKey;
      c.name = p.path;
      if (!RegReadValue(kHKLM, kSharedDllsKey, p.path, &c.old, &error))
        return Fail(p.step + ": shared count", U(error));
      bool counted = false;
      uint32_t count = SharedCountOf(c.old, &counted);
      if (counted && plan_.counted.count(Folded(p.path))) {
        // The product's count is in it already: a reinstall uses the file no more than before.
        report_->done.push_back("shared count of " + p.path + " stays " + std::to_string(count) +
                                ": the installed copy counted it");
        return Rest(f, p, before);
      }
      c.raised = counted ? 1 : before.exists ? 2 : 1;
      count = counted ? count + 1 : c.raised;
      if (!RecordKeys(p.step + ": shared count", kHKLM, kSharedDllsKey)) return false;
      if (!RegWriteValue(kHKLM, kSharedDllsKey, p.path, REG_DWORD, DwordBytes(count), &error))
        return Fail(p.step + ": shared count", U(error));
      journal_.push_back(c);
      report_->done.push_back("shared count of " + p.path + " is " + std::to_string(count));
    }
    return Rest(f, p, before);
  }

  // What follows the copy and the shared count: the font, the server, the read-only attribute.
  bool Rest(const ManifestFile& f, const PlannedFile& p, const MachineFile& before) {
    std::string error;
    if (f.flags & 2) {
      // Placeholder values are UTF-8, the folder is in the machine's code page.
      std::string fonts;
      bool inFonts = ToAnsi(plan_.values["Fonts"], cp_, &fonts) && EqualNoCase(p.folder, fonts);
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
          return Fail(p.step + ": load the font",
                      "AddFontResourceA failed (" + ErrorText(static_cast<long>(GetLastError())) + ")");
        journal_.push_back({JournalEntry::kFont, p.path});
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
      if (!before.exists) journal_.push_back({JournalEntry::kServer, p.path});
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

  // A shared file the installed copy counted and this version lists no more: the one its install
  // added comes off the count. At 0 the value goes, as the uninstaller takes it away, and the file
  // stays where it is: the install has no one to ask whether it may be deleted.
  bool Drop(const std::string& path) {
    std::string step = "shared count of " + path, error;
    Announce(step);
    SharedCountLock lock;
    JournalEntry c{JournalEntry::kCount};
    c.root = kHKLM;
    c.subkey = kSharedDllsKey;
    c.name = path;
    if (!RegReadValue(kHKLM, kSharedDllsKey, path, &c.old, &error)) return Fail(step, U(error));
    bool counted = false;
    uint32_t count = SharedCountOf(c.old, &counted);
    if (!counted || count == 0) {
      report_->done.push_back(path + " is no longer installed, and no count of it is left to lower");
      return true;
    }
    c.raised = -1;
    if (count == 1 ? !RegRemoveValue(kHKLM, kSharedDllsKey, path, &error)
                   : !RegWriteValue(kHKLM, kSharedDllsKey, path, REG_DWORD, DwordBytes(count - 1), &error))
      return Fail(step, U(error));
    journal_.push_back(c);
    report_->done.push_back("shared count of " + path + " is " + std::to_string(count - 1) +
                            ": this version no longer installs it" + (count == 1 ? "; the file stays" : ""));
    return true;
  }

  bool Key(const ManifestKey& k, const PlannedKey& p) {
    for (size_t i = 0; i < k.values.size(); ++i) {
      const ManifestValue& v = k.values[i];
      bool ok = v.isDword ? Value(p.step, k.rootValue, p.subkey, p.values[i].name, REG_DWORD, DwordBytes(v.dword))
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
  const Manifest& m_;
  const InstallOptions& o_;
  InstallReport* report_;
  InstallPlan plan_;
  unsigned cp_ = 0;
  struct KnownFolder {
    MachineFile file;
    bool made = false;  // this install created it
  };
  std::map<std::string, KnownFolder> folders_;  // by folded Windows path as the install names it
  Journal journal_;
};

}  // namespace

bool InstallProduct(const Manifest& manifest, const InstallOptions& options, InstallReport* report) {
  Installer installer(manifest, options, report);
  return installer.Install();
}

int InstallCommand(const std::string& manifestPath, const std::string& machine, const std::string& installFolder) {
  std::string error;
  Manifest m;
  if (!OpenMachine(machine, &error) || !LoadManifest(manifestPath, &m, &error)) {
    std::fprintf(stderr, "tidalix install: %s\n", error.c_str());
    return 1;
  }
  unsigned cp = MachineCodepage();
  InstallReport r;
  InstallOptions options;
  options.installFolder = installFolder;
  bool ok = InstallProduct(m, options, &r);
  if (r.over) std::printf("%s is installed already: installing over it\n", m.product.c_str());
  if (!ok) {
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
