// `tidalix install`: what an installer does, from a manifest. Creates the install folder and its
// subfolders and copies the files; raises the shared-file counts; loads fonts and lists them in
// the Fonts key; registers self-registering servers; marks read-only files; creates the
// shortcuts; writes the product's keys; packs the uninstaller into the install folder; and writes
// the product's Uninstall key. A failing step stops the install with a message naming the step
// and what is already done.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tidalix/commands.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/pack.h"
#include "windows.h"

namespace tidalix {
namespace {

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

class Installer {
 public:
  Installer(const Manifest& m, unsigned cp) : m_(m), cp_(cp), values_(MachinePlaceholders()) {}

  bool Run() {
    std::string folder;
    if (!Step("install folder", ExpandPath(m_.installFolder, &folder) && Folder(folder, &install_))) return false;
    for (size_t i = 0; i < m_.files.size(); ++i)
      if (!File(i)) return false;
    for (size_t i = 0; i < m_.shortcuts.size(); ++i)
      if (!Shortcut(i)) return false;
    for (size_t i = 0; i < m_.registry.size(); ++i)
      if (!Key(i)) return false;
    // The uninstaller first, so that the Uninstall key never names one that is not there.
    PackOptions o;
    o.out = Joined(ToUtf8(install_, cp_), m_.uninstaller);
    if (!Step("pack the uninstaller " + o.out, Pack(m_, o, &error_))) return false;
    done_.push_back("packed " + Joined(install_, m_.uninstaller));
    return UninstallKey();
  }

  const std::vector<std::string>& done() const { return done_; }
  const std::string& failure() const { return failure_; }

 private:
  // Records a failed step: its name, why, and what is in place already.
  bool Step(const std::string& name, bool ok) {
    if (!ok) failure_ = "step \"" + name + "\" failed: " + error_;
    return ok;
  }

  bool ExpandPath(const std::string& text, std::string* ansi) {
    std::string expanded;
    if (!ExpandPlaceholders(text, values_, false, &expanded, &error_)) return false;
    if (!ToAnsi(expanded, cp_, ansi)) {
      error_ = "the machine's code page cannot represent \"" + expanded + "\"";
      return false;
    }
    if (ansi->size() < 3 || (*ansi)[1] != ':' || (*ansi)[2] != '\\') {
      error_ = "\"" + expanded + "\" is not an absolute Windows path";
      return false;
    }
    return true;
  }

  // Makes the folder (and those above it) and gives its path with the case on disk.
  bool Folder(const std::string& windowsPath, std::string* onDisk) {
    std::vector<std::string> made;
    bool ok = MakeFolders(windowsPath, &made, &error_);
    for (const std::string& f : made) done_.push_back("created folder " + f);
    MachineFile f;
    if (!ok || !LookUp(windowsPath, &f, &error_)) return false;
    *onDisk = f.windows;
    return true;
  }

  bool File(size_t i) {
    const ManifestFile& f = m_.files[i];
    std::string step = "files[" + std::to_string(i) + "] (" + f.name + ")";
    std::string folder, name;
    if (f.folder[0] == '.') {
      std::string sub;
      if (!Step(step, ToAnsi(f.folder, cp_, &sub) || (error_ = "the machine's code page cannot represent the folder", false)))
        return false;
      folder = sub.size() > 2 ? Joined(install_, sub.substr(2)) : install_;
    } else if (!Step(step, ExpandPath(f.folder, &folder))) {
      return false;
    }
    if (!Step(step, ToAnsi(f.name, cp_, &name) || (error_ = "the machine's code page cannot represent the name", false)))
      return false;
    if (!Step(step + ": folder", Folder(folder, &folder))) return false;
    std::string path = Joined(folder, name);

    MachineFile before;
    if (!Step(step, LookUp(path, &before, &error_))) return false;
    std::string content, target;
    if (!f.target.empty()) {
      if (!Step(step, ExpandPlaceholders(f.target, values_, false, &target, &error_))) return false;
    } else {
      std::string source;
      if (!Step(step, SourceHostPath(m_, f.source, values_, &source, &error_) && ReadHostFile(source, &content, &error_)))
        return false;
    }
    bool written = f.target.empty() ? WriteMachineFile(path, content, name.size() > 4 && IsExecutableName(name), &error_)
                                    : WriteShortcut(path, target, &error_);
    if (!Step(step + ": copy", written)) return false;
    done_.push_back((f.target.empty() ? "copied " : "created shortcut ") + path);

    if (f.flags & 1) {
      uint32_t count = 0;
      bool counted = RegGetDword(kHKLM, kSharedDllsKey, path, &count);
      count = counted ? count + 1 : before.exists ? 2 : 1;
      if (!Step(step + ": shared count", RegSetDword(kHKLM, kSharedDllsKey, path, count, &error_))) return false;
      done_.push_back("shared count of " + path + " is " + std::to_string(count));
    }
    if (f.flags & 2) {
      std::string valueName = f.fontName;
      if (valueName.empty()) valueName = name.substr(0, name.rfind('.')) + " (TrueType)";
      else if (!ToAnsi(valueName, cp_, &valueName)) valueName = name;
      // Placeholder values are UTF-8, the folder is in the computer's code page.
      std::string fonts;
      bool inFonts = ToAnsi(values_["Fonts"], cp_, &fonts) && EqualNoCase(folder, fonts);
      std::string data = inFonts ? name : path, listed;
      // A font the Fonts key already lists is loaded already (by the install before, or by the
      // restart since): loading it again would keep it in use after one uninstall.
      if (RegGetString(kHKLM, FontsKey(), valueName, &listed) && EqualNoCase(listed, data)) {
        done_.push_back("font " + path + " is installed already");
      } else {
        SetLastError(0);
        if (AddFontResourceA(path.c_str()) <= 0) {
          error_ = "AddFontResourceA failed (" + ErrorText(static_cast<long>(GetLastError())) + ")";
          return Step(step + ": load the font", false);
        }
        done_.push_back("loaded font " + path);
        if (!Step(step + ": Fonts key", RegSetString(kHKLM, FontsKey(), valueName, data, &error_))) return false;
        done_.push_back("font value \"" + valueName + "\" in " + FontsKey());
        SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
      }
    }
    if (f.flags & 4) {
      if (!Step(step + ": DllRegisterServer", Register(path))) return false;
      done_.push_back("registered server " + path);
    }
    if (f.readOnly) {
      if (!Step(step + ": read-only", SetReadOnly(path, &error_))) return false;
      done_.push_back("made read-only " + path);
    }
    return true;
  }

  static bool IsExecutableName(const std::string& name) {
    std::string ext = name.substr(name.size() - 4);
    return EqualNoCase(ext, ".EXE") || EqualNoCase(ext, ".DLL");
  }

  bool Register(const std::string& path) {
    SetLastError(0);
    HMODULE module = LoadLibraryA(path.c_str());
    if (reinterpret_cast<uintptr_t>(module) < 32) {
      error_ = "LoadLibraryA failed (" + ErrorText(static_cast<long>(GetLastError())) + ")";
      return false;
    }
    using RegisterFn = HRESULT(WINAPI*)();
    FARPROC proc = GetProcAddress(module, "DllRegisterServer");
    if (!proc) {
      FreeLibrary(module);
      error_ = "the library has no DllRegisterServer";
      return false;
    }
    HRESULT hr = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(proc))();
    FreeLibrary(module);
    if (hr < 0) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
      error_ = std::string("DllRegisterServer answered ") + buf;
      return false;
    }
    return true;
  }

  bool Shortcut(size_t i) {
    const ManifestShortcut& s = m_.shortcuts[i];
    std::string step = "shortcuts[" + std::to_string(i) + "] (" + s.name + ")";
    std::string folder, name, target;
    if (!Step(step, ExpandPath(s.folder, &folder))) return false;
    if (!Step(step, ToAnsi(s.name, cp_, &name) || (error_ = "the machine's code page cannot represent the name", false)))
      return false;
    if (!Step(step, ExpandPlaceholders(s.target, values_, false, &target, &error_))) return false;
    if (!Step(step + ": folder", Folder(folder, &folder))) return false;
    std::string path = Joined(folder, name);
    if (!Step(step, WriteShortcut(path, target, &error_))) return false;
    done_.push_back("created shortcut " + path);
    return true;
  }

  bool Key(size_t i) {
    const ManifestKey& k = m_.registry[i];
    std::string step = "registry[" + std::to_string(i) + "] (" + k.subkey + ")";
    std::string subkey;
    if (!Step(step, ToAnsi(k.subkey, cp_, &subkey) || (error_ = "the machine's code page cannot represent it", false)))
      return false;
    for (const ManifestValue& v : k.values) {
      std::string name, text, expanded;
      if (!Step(step, ExpandPlaceholders(v.text, values_, false, &expanded, &error_))) return false;
      if (!Step(step, (ToAnsi(v.name, cp_, &name) && ToAnsi(expanded, cp_, &text)) ||
                          (error_ = "the machine's code page cannot represent value \"" + v.name + "\"", false)))
        return false;
      bool ok = v.isDword ? RegSetDword(k.rootValue, subkey, name, v.dword, &error_)
                          : RegSetString(k.rootValue, subkey, name, text, &error_);
      if (!Step(step, ok)) return false;
    }
    if (k.values.empty()) {
      // A key without values is created all the same.
      HKEY h = nullptr;
      LONG rc = RegCreateKeyExA(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(k.rootValue))),
                                subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
      if (rc != ERROR_SUCCESS) {
        error_ = "cannot be created (" + ErrorText(rc) + ")";
        return Step(step, false);
      }
      RegCloseKey(h);
    }
    done_.push_back("wrote key " + k.root + "\\" + k.subkey);
    return true;
  }

  bool UninstallKey() {
    std::string key = std::string(kUninstallKey) + "\\" + m_.uninstallKey, name, exe = Joined(install_, m_.uninstaller);
    std::string command = exe.find(' ') != std::string::npos ? "\"" + exe + "\"" : exe;
    std::string step = "Uninstall key " + m_.uninstallKey;
    if (!Step(step, ToAnsi(m_.product, cp_, &name) || (error_ = "the machine's code page cannot represent the product name", false)))
      return false;
    if (!Step(step, RegSetString(kHKLM, key, "DisplayName", name, &error_) &&
                        RegSetString(kHKLM, key, "UninstallString", command, &error_) &&
                        RegSetString(kHKLM, key, "DisplayIcon", exe + ",0", &error_)))
      return false;
    done_.push_back("wrote key HKEY_LOCAL_MACHINE\\" + key);
    return true;
  }

  const Manifest& m_;
  unsigned cp_;
  Placeholders values_;
  std::string install_;
  std::string error_;
  std::string failure_;
  std::vector<std::string> done_;  // what is in place, in the machine's code page
};

}  // namespace

int InstallCommand(const std::string& manifestPath, const std::string& machine) {
  std::string error;
  Manifest m;
  if (!OpenMachine(machine, &error) || !LoadManifest(manifestPath, &m, &error)) {
    std::fprintf(stderr, "tidalix install: %s\n", error.c_str());
    return 1;
  }
  unsigned cp = MachineCodepage();
  Installer installer(m, cp);
  bool ok = installer.Run();
  if (!ok) {
    std::fprintf(stderr, "tidalix install: %s\n", installer.failure().c_str());
    std::fprintf(stderr, "tidalix install: stopped; already done:%s\n", installer.done().empty() ? " nothing" : "");
    for (const std::string& line : installer.done()) std::fprintf(stderr, "  %s\n", ToUtf8(line, cp).c_str());
    return 1;
  }
  for (const std::string& line : installer.done()) std::printf("  %s\n", ToUtf8(line, cp).c_str());
  std::printf("installed %s\n", m.product.c_str());
  return 0;
}

}  // namespace tidalix
