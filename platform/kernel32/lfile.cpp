// SPDX-License-Identifier: MIT
// The 16-bit-style file calls (_lopen, _llseek, _lread, _lwrite, _lclose), built on the
// Win32 file calls. An HFILE is a number of this table that stands for one Win32 file handle.
#include <mutex>
#include <vector>

#include "windows.h"

namespace {

// HFILE values start here so that none can be mistaken for 0 or HFILE_ERROR.
constexpr int kFirstHfile = 16;

std::mutex g_lock;
std::vector<HANDLE> g_handles;  // index + kFirstHfile is the HFILE; null marks a free slot

HFILE Adopt(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (size_t i = 0; i < g_handles.size(); ++i) {
    if (g_handles[i] == nullptr) {
      g_handles[i] = handle;
      return static_cast<HFILE>(i) + kFirstHfile;
    }
  }
  g_handles.push_back(handle);
  return static_cast<HFILE>(g_handles.size() - 1) + kFirstHfile;
}

// The table slot of an HFILE that is open, or -1 (last error set) for one that is not. The
// caller holds g_lock.
long SlotOf(HFILE file) {
  long index = static_cast<long>(file) - kFirstHfile;
  if (index < 0 || static_cast<size_t>(index) >= g_handles.size() || g_handles[index] == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return index;
}

// The Win32 handle of an HFILE, or null (last error set) for one that is not open.
HANDLE Lookup(HFILE file) {
  std::lock_guard<std::mutex> guard(g_lock);
  long index = SlotOf(file);
  return index < 0 ? nullptr : g_handles[index];
}

// Lookup, and the HFILE is free again for Adopt.
HANDLE Release(HFILE file) {
  std::lock_guard<std::mutex> guard(g_lock);
  long index = SlotOf(file);
  if (index < 0) return nullptr;
  HANDLE handle = g_handles[index];
  g_handles[index] = nullptr;
  return handle;
}

DWORD AccessOf(int mode) {
  switch (mode & 3) {
    case OF_READ: return GENERIC_READ;
    case OF_WRITE: return GENERIC_WRITE;
    case OF_READWRITE: return GENERIC_READ | GENERIC_WRITE;
    default: return 0;
  }
}

// Compatibility mode shares like "deny none", which is what a 32-bit system makes of it.
DWORD ShareOf(int mode) {
  switch (mode & 0x70) {
    case OF_SHARE_EXCLUSIVE: return 0;
    case OF_SHARE_DENY_WRITE: return FILE_SHARE_READ;
    case OF_SHARE_DENY_READ: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

}  // namespace

// Opens an existing file; the access is the low bits of `mode`, the sharing the OF_SHARE_ bits.
extern "C" HFILE WINAPI _lopen(LPCSTR path, int mode) {
  DWORD access = AccessOf(mode);
  if (access == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HFILE_ERROR;
  }
  HANDLE handle = CreateFileA(path, access, ShareOf(mode), nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return HFILE_ERROR;
  return Adopt(handle);
}

extern "C" LONG WINAPI _llseek(HFILE file, LONG offset, int origin) {
  HANDLE handle = Lookup(file);
  if (handle == nullptr) return HFILE_ERROR;
  DWORD position = SetFilePointer(handle, offset, nullptr, static_cast<DWORD>(origin));
  if (position == INVALID_SET_FILE_POINTER) return HFILE_ERROR;
  return static_cast<LONG>(position);
}

extern "C" UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT bytes) {
  HANDLE handle = Lookup(file);
  if (handle == nullptr) return static_cast<UINT>(HFILE_ERROR);
  DWORD done = 0;
  if (!ReadFile(handle, buffer, bytes, &done, nullptr)) return static_cast<UINT>(HFILE_ERROR);
  return done;
}

extern "C" UINT WINAPI _lwrite(HFILE file, LPCSTR buffer, UINT bytes) {
  HANDLE handle = Lookup(file);
  if (handle == nullptr) return static_cast<UINT>(HFILE_ERROR);
  DWORD done = 0;
  if (!WriteFile(handle, buffer, bytes, &done, nullptr)) return static_cast<UINT>(HFILE_ERROR);
  return done;
}

// 0 when the file was closed; HFILE_ERROR for a handle that was not open.
extern "C" HFILE WINAPI _lclose(HFILE file) {
  HANDLE handle = Release(file);
  if (handle == nullptr) return HFILE_ERROR;
  if (!CloseHandle(handle)) return HFILE_ERROR;
  return 0;
}
