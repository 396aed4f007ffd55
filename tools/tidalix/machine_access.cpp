// The tidalix command's access to a machine (see machine_access.h).
#include "tools/tidalix/machine_access.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "windows.h"

namespace tidalix {
namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

HKEY RootHandle(uint32_t root) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(root))); }

}  // namespace

std::string ErrorText(long code) {
  switch (code) {
    case 2: return "error 2 (file not found)";
    case 3: return "error 3 (path not found)";
    case 5: return "error 5 (access denied)";
    case 6: return "error 6 (invalid handle)";
    case 32: return "error 32 (sharing violation)";
    case 120: return "error 120 (not implemented in this stand-in)";
    case 206: return "error 206 (path too long)";
    default: return "error " + std::to_string(code);
  }
}

bool OpenMachine(const std::string& dir, std::string* error) {
  std::string why;
  if (!platform::UseMachine(dir, &why)) return Fail(error, dir + ": not a machine (" + why + ")");
  return true;
}

std::string ToolBinDir() {
  std::string self = platform::HostExecutablePath();
  return self.substr(0, self.rfind('/'));
}

std::string FontsKey() {
  const platform::MachineConfig* m = platform::CurrentMachine();
  return m && !m->nt ? "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts"
                     : "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
}

Placeholders MachinePlaceholders() {
  Placeholders p;
  const platform::MachineConfig* m = platform::CurrentMachine();
  if (!m) return p;
  p["Windows"] = m->windows;
  p["System"] = m->system;
  p["ProgramFiles"] = "C:\\Program Files";
  std::string v;
  if (RegGetString(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", &v) && !v.empty())
    p["ProgramFiles"] = v;
  const std::pair<const char*, const char*> kShell[] = {
      {"Desktop", "Desktop"}, {"Programs", "Programs"}, {"Fonts", "Fonts"}, {"StartMenu", "Start Menu"}};
  std::vector<platform::ShellFolder> defaults = platform::DefaultShellFolders(*m, "User");
  for (const auto& [placeholder, value] : kShell) {
    if (RegGetString(kHKCU, kShellFoldersKey, value, &v) && !v.empty()) {
      p[placeholder] = v;
      continue;
    }
    for (const platform::ShellFolder& f : defaults)
      if (std::strcmp(f.valueName, value) == 0) p[placeholder] = f.path;
  }
  p["bin"] = ToolBinDir();
  return p;
}

bool KnownCodepage(unsigned codepage) { return !platform::IconvName(codepage).empty(); }

bool ToAnsi(const std::string& utf8, unsigned codepage, std::string* out) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) {
    *out = utf8;
    return true;
  }
  return platform::Utf8ToAnsi(utf8, codepage, out);
}

bool ArgumentToAnsi(const std::string& utf8, std::string* out, std::string* error) {
  const platform::MachineConfig* m = platform::CurrentMachine();
  if (m && ToAnsi(utf8, m->codepage, out)) return true;
  return Fail(error, "\"" + utf8 + "\": the machine's code page cannot represent it");
}

std::string ToUtf8(const std::string& ansi, unsigned codepage) {
  bool ascii = true;
  for (unsigned char c : ansi) ascii = ascii && c < 0x80;
  return ascii ? ansi : platform::AnsiToUtf8(ansi, codepage);
}

bool LookUp(const std::string& windowsPath, MachineFile* out, std::string* error) {
  platform::ResolvedPath r;
  DWORD code = platform::ResolvePath(windowsPath.c_str(), &r);
  if (code != 0) return Fail(error, windowsPath + ": " + ErrorText(code));
  if (r.isLink) return Fail(error, windowsPath + ": is a host link, which the machine never follows");
  out->exists = r.exists;
  out->isDirectory = r.isDirectory;
  out->host = r.host;
  out->windows = r.windows;
  return true;
}

bool MakeFolders(const std::string& windowsPath, std::vector<std::string>* created, std::string* error) {
  MachineFile f;
  if (!LookUp(windowsPath, &f, nullptr)) {
    // A folder on the way is missing: make the parent first.
    size_t cut = windowsPath.find_last_of("\\/");
    if (cut == std::string::npos || cut < 3) return Fail(error, windowsPath + ": cannot be resolved in the machine");
    if (!MakeFolders(windowsPath.substr(0, cut), created, error)) return false;
    if (!LookUp(windowsPath, &f, error)) return false;
  }
  if (f.exists) return f.isDirectory || Fail(error, windowsPath + ": exists and is not a folder");
  if (mkdir(f.host.c_str(), 0755) != 0 && errno != EEXIST)
    return Fail(error, windowsPath + ": cannot be created (" + std::strerror(errno) + ")");
  if (created) created->push_back(f.windows);
  return true;
}

bool WriteMachineFile(const std::string& windowsPath, const std::string& bytes, bool executable, std::string* error) {
  MachineFile f;
  if (!LookUp(windowsPath, &f, error)) return false;
  if (f.isDirectory) return Fail(error, windowsPath + ": is a folder");
  // An installer replaces a read-only file of its own: give the owner the write bit back first.
  if (f.exists) chmod(f.host.c_str(), 0755);
  int fd = open(f.host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644);
  if (fd < 0) return Fail(error, windowsPath + ": cannot be written (" + std::strerror(errno) + ")");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno;
      close(fd);
      return Fail(error, windowsPath + ": cannot be written (" + std::strerror(e) + ")");
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) return Fail(error, windowsPath + ": cannot be written (" + std::strerror(errno) + ")");
  return true;
}

bool SetReadOnly(const std::string& windowsPath, std::string* error) {
  MachineFile f;
  if (!LookUp(windowsPath, &f, error)) return false;
  if (!f.exists) return Fail(error, windowsPath + ": does not exist");
  struct stat st;
  if (lstat(f.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(error, windowsPath + ": is not a file");
  if (chmod(f.host.c_str(), st.st_mode & ~S_IWUSR & 07777) != 0)
    return Fail(error, windowsPath + ": cannot be made read-only (" + std::strerror(errno) + ")");
  return true;
}

bool ReadHostFile(const std::string& hostPath, std::string* out, std::string* error) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return Fail(error, hostPath + ": cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

static bool SetValue(uint32_t root, const std::string& subkey, const std::string& name, DWORD type, const BYTE* data,
                     DWORD size, std::string* error) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG rc = RegCreateKeyExA(RootHandle(root), subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition);
  if (rc != ERROR_SUCCESS) return Fail(error, "key " + subkey + ": cannot be created (" + ErrorText(rc) + ")");
  rc = RegSetValueExA(key, name.c_str(), 0, type, data, size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS)
    return Fail(error, "value \"" + name + "\" of " + subkey + ": cannot be set (" + ErrorText(rc) + ")");
  return true;
}

bool RegSetString(uint32_t root, const std::string& subkey, const std::string& name, const std::string& value,
                  std::string* error) {
  return SetValue(root, subkey, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  static_cast<DWORD>(value.size() + 1), error);
}

bool RegSetDword(uint32_t root, const std::string& subkey, const std::string& name, uint32_t value,
                 std::string* error) {
  BYTE data[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  return SetValue(root, subkey, name, REG_DWORD, data, 4, error);
}

static bool GetValue(uint32_t root, const std::string& subkey, const std::string& name, DWORD* type,
                     std::string* data) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootHandle(root), subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    data->assign(size, '\0');
    rc = RegQueryValueExA(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size);
    data->resize(size);
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

bool RegGetString(uint32_t root, const std::string& subkey, const std::string& name, std::string* out) {
  DWORD type = 0;
  std::string data;
  if (!GetValue(root, subkey, name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  size_t nul = data.find('\0');
  *out = nul == std::string::npos ? data : data.substr(0, nul);
  return true;
}

bool RegGetDword(uint32_t root, const std::string& subkey, const std::string& name, uint32_t* out) {
  DWORD type = 0;
  std::string data;
  if (!GetValue(root, subkey, name, &type, &data) || data.size() != 4) return false;
  *out = 0;
  for (int i = 0; i < 4; ++i) *out |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  return true;
}

std::vector<std::string> RegSubkeys(uint32_t root, const std::string& subkey) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootHandle(root), subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  RegCloseKey(key);
  return names;
}

}  // namespace tidalix
