// SPDX-License-Identifier: MIT
// The computer of the Windows build: the Windows computer TIDALIX.EXE runs on (see computer.h).
// Its files and folders are made as on the host build (computer_files.cpp), its shortcuts are
// shell links, its placeholders are its own system and shell folders, and texts are converted
// with the system's own code pages. Host paths are UTF-8, as on the host build, and go to the
// system in its ANSI code page.
#include "tools/tidalix/computer.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdio>

#include "tools/tidalix/machine_access.h"

namespace tidalix {

const char kHostSeparators[] = "\\/";

namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

std::string LastErrorText() { return ErrorText(static_cast<long>(GetLastError())); }

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Bytes of `codepage` to UTF-16 and back; false when the system cannot convert them.
bool ToWide(const std::string& bytes, unsigned codepage, std::wstring* out) {
  out->clear();
  if (bytes.empty()) return true;
  int n = MultiByteToWideChar(codepage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(codepage, 0, bytes.data(), static_cast<int>(bytes.size()), out->data(), n) == n;
}

bool FromWide(const std::wstring& wide, unsigned codepage, std::string* out) {
  out->clear();
  if (wide.empty()) return true;
  int n = WideCharToMultiByte(codepage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  return WideCharToMultiByte(codepage, 0, wide.data(), static_cast<int>(wide.size()), out->data(), n, nullptr,
                             nullptr) == n;
}

// A host path (UTF-8) in the system's ANSI code page.
bool HostToAnsi(const std::string& host, std::string* ansi, std::string* error) {
  if (ToAnsi(host, GetACP(), ansi)) return true;
  return Fail(error, host + ": the system's code page cannot represent this path");
}

// The path with each component as the disk spells it (long names, their case); what is not
// there yet stays as given.
std::string OnDiskCase(const std::string& full) {
  if (full.size() < 3 || full[1] != ':' || full[2] != '\\') return full;
  std::string out = full.substr(0, 3);
  size_t at = 3;
  while (at < full.size()) {
    size_t end = full.find('\\', at);
    std::string part = full.substr(at, end == std::string::npos ? std::string::npos : end - at);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((out + part).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out + full.substr(at);
    FindClose(h);
    out += found.cFileName;
    if (end == std::string::npos) break;
    out += '\\';
    at = end + 1;
  }
  return out;
}

// A shell folder by its CSIDL; "" when the shell does not know it.
std::string ShellFolder(int csidl) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list) return "";
  char path[MAX_PATH] = "";
  BOOL ok = SHGetPathFromIDListA(list, path);
  CoTaskMemFree(list);
  return ok ? path : "";
}

std::string Quoted(const std::string& arg) {
  return arg.find_first_of(" \t") == std::string::npos && !arg.empty() ? arg : "\"" + arg + "\"";
}

// The folders a shell of Windows 95 or NT 4 may not know, each with the documented fallback:
// the common folders (CSIDL_COMMON_*) exist on NT only, and on the 95 family the user's folders
// are everyone's; CSIDL_LOCAL_APPDATA came with Windows 2000, and before it the roaming
// application data is the user's only one; CSIDL_APPDATA came with the shell of Internet
// Explorer 4, before which the Shell Folders value or the Windows folder's "Application Data"
// stands in; CSIDL_PROGRAM_FILES_COMMON came with Windows 2000, before which CommonFilesDir
// names the folder.
void AddNewerFolders(const std::string& windows, unsigned cp, Placeholders* p) {
  std::string v = ShellFolder(CSIDL_STARTUP);
  if (v.empty() && !RegGetString(kHKCU, kShellFoldersKey, "Startup", &v)) v.clear();
  if (v.empty() && p->count("Programs")) v = (*p)["Programs"] + "\\Startup";
  else v = ToUtf8(v, cp);
  if (!v.empty()) (*p)["Startup"] = v;
  v = ShellFolder(CSIDL_APPDATA);
  if (v.empty() && !RegGetString(kHKCU, kShellFoldersKey, "AppData", &v)) v.clear();
  if (v.empty()) v = windows + "\\Application Data";
  (*p)["AppData"] = ToUtf8(v, cp);
  v = ShellFolder(CSIDL_LOCAL_APPDATA);
  (*p)["LocalAppData"] = v.empty() ? (*p)["AppData"] : ToUtf8(v, cp);
  const struct {
    const char* placeholder;
    int csidl;
    const char* users;  // the user's own folder, which stands in for it
  } kCommon[] = {{"CommonDesktop", CSIDL_COMMON_DESKTOPDIRECTORY, "Desktop"},
                 {"CommonPrograms", CSIDL_COMMON_PROGRAMS, "Programs"},
                 {"CommonStartMenu", CSIDL_COMMON_STARTMENU, "StartMenu"}};
  for (const auto& c : kCommon) {
    v = ShellFolder(c.csidl);
    if (!v.empty()) (*p)[c.placeholder] = ToUtf8(v, cp);
    else if (p->count(c.users)) (*p)[c.placeholder] = (*p)[c.users];
  }
  v = ShellFolder(CSIDL_PROGRAM_FILES_COMMON);
  if (v.empty() && !RegGetString(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir", &v))
    v.clear();
  (*p)["CommonFiles"] = v.empty() ? (*p)["ProgramFiles"] + "\\Common Files" : ToUtf8(v, cp);
}

}  // namespace

bool OpenMachine(const std::string& dir, std::string* error) {
  if (dir.empty()) return true;
  return Fail(error, "TIDALIX.EXE works on the computer it runs on and takes no machine (\"" + dir + "\")");
}

std::string ToolBinDir() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, n < sizeof self ? n : 0);
  size_t cut = path.find_last_of("\\/");
  return ToUtf8(cut == std::string::npos ? "." : path.substr(0, cut), GetACP());
}

std::string DefaultTemplatePath() { return ToolBinDir() + "\\REMOVER.EXE"; }

Placeholders MachinePlaceholders() {
  unsigned cp = GetACP();
  Placeholders p;
  char buffer[MAX_PATH];
  UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  std::string windows = n > 0 && n < sizeof buffer ? std::string(buffer, n) : "C:\\WINDOWS";
  n = GetSystemDirectoryA(buffer, sizeof buffer);
  std::string system = n > 0 && n < sizeof buffer ? std::string(buffer, n) : windows + "\\SYSTEM";
  p["Windows"] = ToUtf8(windows, cp);
  p["System"] = ToUtf8(system, cp);
  std::string v;
  if (!RegGetString(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", &v) || v.empty())
    v = windows.substr(0, 2) + "\\Program Files";
  p["ProgramFiles"] = ToUtf8(v, cp);
  struct Shell {
    const char* placeholder;
    int csidl;
    const char* value;  // its Shell Folders value, should the shell not tell it
  };
  const Shell kShell[] = {{"Desktop", CSIDL_DESKTOPDIRECTORY, "Desktop"},
                          {"Programs", CSIDL_PROGRAMS, "Programs"},
                          {"Fonts", CSIDL_FONTS, "Fonts"},
                          {"StartMenu", CSIDL_STARTMENU, "Start Menu"}};
  for (const Shell& s : kShell) {
    v = ShellFolder(s.csidl);
    if (v.empty() && !RegGetString(kHKCU, kShellFoldersKey, s.value, &v)) v.clear();
    if (v.empty() && std::string(s.placeholder) == "Fonts") v = windows + "\\Fonts";
    if (!v.empty()) p[s.placeholder] = ToUtf8(v, cp);
  }
  AddNewerFolders(windows, cp, &p);
  p["bin"] = ToolBinDir();
  return p;
}

unsigned MachineCodepage() { return GetACP(); }

unsigned HostFileCodepage() { return GetACP(); }

bool MachineIsNT() { return (GetVersion() & 0x80000000u) == 0; }

bool KnownCodepage(unsigned codepage) {
  // The ANSI code pages a block can be written in, where the system has the tables for them.
  bool ansi = codepage == 874 || codepage == 932 || codepage == 936 || codepage == 949 || codepage == 950 ||
              (codepage >= 1250 && codepage <= 1258);
  return ansi && IsValidCodePage(codepage);
}

bool ToAnsi(const std::string& utf8, unsigned codepage, std::string* out) {
  if (IsAscii(utf8)) {
    *out = utf8;
    return true;
  }
  // A character the code page lacks comes back from the round trip as another one (the default
  // character, or the nearest "best fit"), so only a text that survives it is taken.
  std::wstring wide, back;
  std::string ansi;
  if (!ToWide(utf8, CP_UTF8, &wide) || !FromWide(wide, codepage, &ansi) || !ToWide(ansi, codepage, &back) ||
      back != wide)
    return false;
  *out = ansi;
  return true;
}

std::string ToUtf8(const std::string& ansi, unsigned codepage) {
  if (IsAscii(ansi)) return ansi;
  std::wstring wide;
  std::string utf8;
  if (!ToWide(ansi, codepage, &wide) || !FromWide(wide, CP_UTF8, &utf8)) return ansi;
  return utf8;
}

bool NormalizeWindowsPath(const std::string& path, std::string* out) {
  if (path.empty() || path.find_first_of("*?\"<>|") != std::string::npos) return false;
  char buffer[MAX_PATH];
  char* name = nullptr;
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, &name);
  if (n == 0 || n >= sizeof buffer) return false;
  *out = std::string(buffer, n);
  return true;
}

bool LookUp(const std::string& windowsPath, MachineFile* out, std::string* error) {
  std::string full;
  if (!NormalizeWindowsPath(windowsPath, &full)) return Fail(error, windowsPath + ": not a valid Windows path");
  SetLastError(0);
  DWORD attributes = GetFileAttributesA(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
      return Fail(error, windowsPath + ": " + ErrorText(static_cast<long>(code)));
  }
  out->exists = attributes != INVALID_FILE_ATTRIBUTES;
  out->isDirectory = out->exists && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  out->windows = OnDiskCase(full);
  out->host = ToUtf8(out->windows, GetACP());
  return true;
}

uint64_t FileBytes(const std::string& windowsPath) {
  HANDLE h = CreateFileA(windowsPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(h, &high);
  CloseHandle(h);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return 0;
  return (static_cast<uint64_t>(high) << 32) | low;
}

// A file of this computer needs nothing but its bytes to be run.
bool MarkWritten(const MachineFile&, bool, std::string*) { return true; }
bool MarkWrittenOpen(void*, const std::string&, bool, std::string*) { return true; }

bool WriteShortcut(const std::string& windowsPath, const std::string& target, std::string* error) {
  std::string ansiTarget;
  if (!ToAnsi(target, GetACP(), &ansiTarget))
    return Fail(error, "the system's code page cannot represent the target \"" + target + "\"");
  MachineFile f;
  if (!LookUp(windowsPath, &f, error)) return false;
  if (f.isDirectory) return Fail(error, windowsPath + ": is a folder");
  std::wstring wide;
  if (!ToWide(f.windows, GetACP(), &wide)) return Fail(error, windowsPath + ": cannot be converted");
  HRESULT init = CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  IPersistFile* file = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link));
  if (SUCCEEDED(hr)) hr = link->SetPath(ansiTarget.c_str());
  size_t cut = ansiTarget.find_last_of('\\');
  if (SUCCEEDED(hr) && cut != std::string::npos)
    hr = link->SetWorkingDirectory(ansiTarget.substr(0, cut == 2 ? 3 : cut).c_str());
  if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(hr)) hr = file->Save(wide.c_str(), TRUE);
  if (file) file->Release();
  if (link) link->Release();
  if (SUCCEEDED(init)) CoUninitialize();
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return Fail(error, windowsPath + ": the shell link cannot be saved (" + code + ")");
  }
  return true;
}

bool SourceBeneath(const std::string& base, const std::string& rest, std::string* out, std::string*) {
  *out = base + "/" + rest;
  return true;
}

bool ReadSourceFile(const std::string& hostPath, std::string* out, std::string* error) {
  return ReadHostFile(hostPath, out, error);
}

bool CheckHostFile(const std::string& hostPath, std::string* error) {
  std::string ansi;
  if (!HostToAnsi(hostPath, &ansi, error)) return false;
  DWORD attributes = GetFileAttributesA(ansi.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return Fail(error, hostPath + ": cannot be read (" + LastErrorText() + ")");
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(error, hostPath + ": is a folder, not a file");
  return true;
}

bool ReadHostFile(const std::string& hostPath, std::string* out, std::string* error) {
  std::string ansi;
  if (!CheckHostFile(hostPath, error) || !HostToAnsi(hostPath, &ansi, error)) return false;
  HANDLE h =
      CreateFileA(ansi.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(error, hostPath + ": cannot be read (" + LastErrorText() + ")");
  out->clear();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
      std::string why = LastErrorText();
      CloseHandle(h);
      return Fail(error, hostPath + ": cannot be read (" + why + ")");
    }
    if (got == 0) break;
    out->append(buffer, got);
  }
  CloseHandle(h);
  return true;
}

// On Windows the server is loaded here, as an installer loads it: a process of its own would
// run with the same rights as the tool, and the system's regsvr32 reports no HRESULT back.
ServerOutcome CallServer(const std::string& windowsPath, bool unregister, std::string* why) {
  std::string entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  SetLastError(0);
  HMODULE module = LoadLibraryA(windowsPath.c_str());
  if (module == nullptr) {
    long error = static_cast<long>(GetLastError());
    *why = error == ERROR_BAD_EXE_FORMAT ? "it is not a library of this computer (" + ErrorText(error) + ")"
                                         : "LoadLibraryA failed (" + ErrorText(error) + ")";
    return kServerNotLoaded;
  }
  using EntryFn = HRESULT(WINAPI*)();
  FARPROC proc = GetProcAddress(module, entry.c_str());
  if (!proc) {
    FreeLibrary(module);
    *why = "the library has no " + entry;
    return kServerNoEntry;
  }
  HRESULT hr = reinterpret_cast<EntryFn>(reinterpret_cast<void*>(proc))();
  FreeLibrary(module);
  if (hr >= 0) return kServerDone;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  *why = entry + " answered " + hex;
  return kServerFailed;
}

int ExecProgram(const std::string& program, const std::vector<std::string>& args, const char* command) {
  MachineFile f;
  std::string error;
  if (!LookUp(program, &f, &error)) {
    std::fprintf(stderr, "tidalix %s: %s\n", command, error.c_str());
    return 1;
  }
  if (!f.exists || f.isDirectory) {
    std::fprintf(stderr, "tidalix %s: %s: no such program on this computer\n", command, program.c_str());
    return 1;
  }
  std::string line = Quoted(f.windows);
  for (const std::string& a : args) line += " " + Quoted(a);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::fflush(nullptr);
  if (!CreateProcessA(f.windows.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "tidalix %s: %s cannot be started (%s)\n", command, program.c_str(), LastErrorText().c_str());
    return 1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// This computer keeps no record of what a program did: the run is all there is.
int RunProgramLogged(const std::string& program, const std::vector<std::string>& args, const char* command,
                     std::vector<std::string>* log) {
  log->clear();
  return ExecProgram(program, args, command);
}

}  // namespace tidalix
