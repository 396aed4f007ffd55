// SPDX-License-Identifier: MIT
// Special folder locations: SHGetSpecialFolderLocation reads the folder's path from the Shell
// Folders values of the registry and hands it out as an item ID list from the shell's task
// allocator (CoTaskMemAlloc); SHGetPathFromIDListA reads the path back; SHGetMalloc gives the
// allocator whose Free releases such a list.
//
// A list made here holds one item: cb, the tag byte kPathTag, the path and its NUL; then the
// terminating item with cb 0.
#include <cstring>
#include <string>

#include "platform/core/counters.h"
#include "platform/core/machine.h"
#include "shlobj.h"
#include "windows.h"

namespace {

constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr BYTE kPathTag = 0x31;

struct SpecialFolder {
  int csidl;
  bool common;  // under HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER
  const char* valueName;
};

// CSIDL_DESKTOP is the root of the shell namespace; its path is the user's desktop folder.
constexpr SpecialFolder kFolders[] = {
    {CSIDL_DESKTOP, false, "Desktop"},
    {CSIDL_DESKTOPDIRECTORY, false, "Desktop"},
    {CSIDL_FONTS, false, "Fonts"},
    {CSIDL_PROGRAMS, false, "Programs"},
    {CSIDL_STARTMENU, false, "Start Menu"},
    {CSIDL_STARTUP, false, "Startup"},
    {CSIDL_PERSONAL, false, "Personal"},
    {CSIDL_APPDATA, false, "AppData"},
    {CSIDL_LOCAL_APPDATA, false, "Local AppData"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, true, "Common Desktop"},
    {CSIDL_COMMON_PROGRAMS, true, "Common Programs"},
    {CSIDL_COMMON_STARTMENU, true, "Common Start Menu"},
    {CSIDL_COMMON_STARTUP, true, "Common Startup"},
};

// The folder's path from the registry; false when the value is missing or no text.
bool ReadFolderPathNow(const SpecialFolder& folder, std::string* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(folder.common ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kShellFolders, 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return false;
  DWORD type = 0, size = 0;
  bool ok = RegQueryValueExA(key, folder.valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ);
  if (ok) {
    std::string data(size, '\0');
    ok = RegQueryValueExA(key, folder.valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
         ERROR_SUCCESS;
    data.resize(ok ? size : 0);
    data.resize(std::strlen(data.c_str()));  // up to the first NUL
    *path = data;
    ok = ok && !path->empty();
  }
  RegCloseKey(key);
  return ok;
}

// What this thread last read for each folder, kept while no registry write of the machine began
// or ended since (platform/core/counters.h), as the shell keeps its folder locations.
struct KnownPath {
  std::string root;
  uint64_t writes = platform::kNoCounter;
  bool ok = false;
  std::string path;
};
thread_local KnownPath t_known[sizeof kFolders / sizeof kFolders[0]];

// The registry's write count when no write is under way, else kNoCounter.
uint64_t QuietWrites() {
  uint64_t begun = platform::ReadCounter(platform::kRegistryWritesBegun);
  uint64_t done = platform::ReadCounter(platform::kRegistryWritesDone);
  return begun == done ? begun : platform::kNoCounter;
}

bool ReadFolderPath(const SpecialFolder& folder, std::string* path) {
  const platform::MachineConfig* m = platform::CurrentMachine();
  KnownPath& known = t_known[&folder - kFolders];
  uint64_t before = QuietWrites();
  if (m != nullptr && before != platform::kNoCounter && known.writes == before && known.root == m->root) {
    *path = known.path;
    return known.ok;
  }
  bool ok = ReadFolderPathNow(folder, path);
  uint64_t after = QuietWrites();
  if (m != nullptr && before != platform::kNoCounter && after == before) {
    known.root = m->root;
    known.writes = before;
    known.ok = ok;
    known.path = ok ? *path : std::string();
  }
  return ok;
}

// The shell's allocator: a stateless object over CoTaskMemAlloc / CoTaskMemFree.
class TaskAllocator final : public IMalloc {
 public:
  HRESULT QueryInterface(const void*, void** object) override {
    if (object == nullptr) return E_INVALIDARG;
    *object = this;
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void* Alloc(size_t size) override { return CoTaskMemAlloc(size); }
  void* Realloc(void*, size_t) override { return nullptr; }
  void Free(void* block) override { CoTaskMemFree(block); }
  size_t GetSize(void*) override { return static_cast<size_t>(-1); }
  int DidAlloc(void*) override { return -1; }
  void HeapMinimize() override {}
};

TaskAllocator g_allocator;

}  // namespace

extern "C" HRESULT WINAPI SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list) {
  if (list == nullptr) return E_INVALIDARG;
  *list = nullptr;
  const SpecialFolder* found = nullptr;
  for (const SpecialFolder& f : kFolders)
    if (f.csidl == folder) found = &f;
  if (found == nullptr) return E_INVALIDARG;
  std::string path;
  if (!ReadFolderPath(*found, &path) || path.size() >= MAX_PATH) return E_FAIL;
  size_t itemSize = sizeof(USHORT) + 1 + path.size() + 1;
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(itemSize + sizeof(USHORT)));
  if (block == nullptr) return E_OUTOFMEMORY;
  USHORT cb = static_cast<USHORT>(itemSize), end = 0;
  std::memcpy(block, &cb, sizeof cb);
  block[sizeof cb] = kPathTag;
  std::memcpy(block + sizeof cb + 1, path.c_str(), path.size() + 1);
  std::memcpy(block + itemSize, &end, sizeof end);
  *list = reinterpret_cast<LPITEMIDLIST>(block);
  return S_OK;
}

extern "C" BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  if (path == nullptr) return FALSE;
  path[0] = 0;
  if (list == nullptr) return FALSE;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(list);
  USHORT cb = 0;
  std::memcpy(&cb, bytes, sizeof cb);
  // Only lists of this shell: one tagged item holding a NUL-terminated path that fits MAX_PATH.
  if (cb < sizeof cb + 2 || bytes[sizeof cb] != kPathTag) return FALSE;
  const char* text = reinterpret_cast<const char*>(bytes + sizeof cb + 1);
  size_t room = cb - sizeof cb - 1;
  size_t length = strnlen(text, room);
  if (length == room || length >= MAX_PATH) return FALSE;
  std::memcpy(path, text, length + 1);
  return TRUE;
}

extern "C" HRESULT WINAPI SHGetMalloc(LPMALLOC* malloc) {
  if (malloc == nullptr) return E_INVALIDARG;
  *malloc = &g_allocator;
  return S_OK;
}
