// SPDX-License-Identifier: MIT
// Libraries: LoadLibraryA, GetProcAddress and FreeLibrary over the host's dynamic loader. A
// library is a host shared object that lives in the machine, named by its Windows path. The
// file is opened without following host links and handed to the loader by its descriptor, so
// nothing outside the machine is ever loaded in its place.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "platform/kernel32/inuse_locks.h"
#include "windows.h"

#ifndef ERROR_DLL_NOT_FOUND
#define ERROR_DLL_NOT_FOUND 1157L
#endif

namespace {

// The loader knows a library by the name it was opened under, /proc/self/fd/N. The descriptor
// stays open while the library is loaded, so that no other file gets that name in the meantime;
// it also holds the file's in-use marks (read, denying write and delete), so a loaded library
// cannot be deleted or overwritten, as on Windows.
struct Library {
  void* loader = nullptr;  // the loader's handle
  int fd = -1;
  int hintFd = -1;  // the machine-wide in-use hint of the marks
  unsigned references = 0;
};

void CloseFile(int fd, int hintFd) {
  platform::ReleaseHint(hintFd);
  if (fd >= 0) close(fd);
}

std::mutex g_lock;
std::map<HMODULE, Library> g_libraries;  // by module handle: the address the library is mapped at

bool HasSeparator(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

// A name without an extension gets ".DLL"; a trailing dot means "no extension" and is dropped.
std::string WithExtension(std::string name) {
  size_t leaf = name.find_last_of("\\/:");
  leaf = leaf == std::string::npos ? 0 : leaf + 1;
  if (!name.empty() && name.back() == '.') {
    name.pop_back();
    return name;
  }
  if (name.find('.', leaf) == std::string::npos) name += ".DLL";
  return name;
}

// The folder part of a Windows path, with its trailing backslash.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// Finds the file: a name with a path as it stands; a bare name in the executable's folder, the
// current directory, the System folder and the Windows folder, in that order. 0 or an error.
DWORD Locate(const std::string& name, platform::ResolvedPath* found) {
  if (HasSeparator(name)) {
    DWORD error = platform::ResolvePath(name.c_str(), found);
    if (error != 0) return error;
    return found->exists ? 0 : ERROR_MOD_NOT_FOUND;
  }
  std::string folders[4] = {FolderOf(platform::ModulePath()), WithBackslash(platform::CurrentDirectory()), "", ""};
  if (const platform::MachineConfig* machine = platform::CurrentMachine()) {
    folders[2] = WithBackslash(machine->system);
    folders[3] = WithBackslash(machine->windows);
  }
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::string candidate = folder + name;
    if (platform::ResolvePath(candidate.c_str(), found) == 0 && found->exists) return 0;
  }
  return ERROR_MOD_NOT_FOUND;
}

// The address the loader mapped the library at, which stands for it as its HMODULE.
HMODULE ModuleOf(void* loader) {
  link_map* map = nullptr;
  if (dlinfo(loader, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  Dl_info info{};
  if (map->l_ld != nullptr && dladdr(map->l_ld, &info) != 0 && info.dli_fbase != nullptr)
    return static_cast<HMODULE>(info.dli_fbase);
  return reinterpret_cast<HMODULE>(map);
}

}  // namespace

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR name) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  platform::ResolvedPath path;
  DWORD error = Locate(WithExtension(name), &path);
  if (error != 0) {
    // A folder that is missing on the way counts as a module that is not there; Windows 95
    // calls that a DLL not found.
    if (error == ERROR_PATH_NOT_FOUND) error = ERROR_MOD_NOT_FOUND;
    const platform::MachineConfig* machine = platform::CurrentMachine();
    if (error == ERROR_MOD_NOT_FOUND && machine != nullptr && !machine->nt) error = ERROR_DLL_NOT_FOUND;
    SetLastError(error);
    return nullptr;
  }
  if (path.isDirectory) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (path.isLink) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  int fd = platform::HostOpenAt(AT_FDCWD, path.host.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int hintFd = -1;
  if (DWORD shared = platform::TakeShareMarks(fd, GENERIC_READ, FILE_SHARE_READ, &hintFd)) {
    CloseFile(fd, hintFd);
    SetLastError(shared);
    return nullptr;
  }
  // A mapped image refuses deletion with ERROR_ACCESS_DENIED, as the running program's own does.
  if (!platform::TakeImageMark(fd)) {
    CloseFile(fd, hintFd);
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
  void* loader = dlopen(byDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (loader == nullptr) {
    CloseFile(fd, hintFd);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  HMODULE module = ModuleOf(loader);
  std::lock_guard<std::mutex> guard(g_lock);
  Library& library = g_libraries[module];
  if (library.references > 0) {
    // Already loaded under an earlier descriptor: the loader counted it twice.
    dlclose(loader);
    CloseFile(fd, hintFd);
  } else {
    library.loader = loader;
    library.fd = fd;
    library.hintFd = hintFd;
  }
  ++library.references;
  return module;
}

// Only exports of the library itself are found, not those of the libraries it depends on.
extern "C" FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
  void* loader = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_libraries.find(module);
    if (it != g_libraries.end()) loader = it->second.loader;
  }
  if (loader == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (name == nullptr || IS_INTRESOURCE(name)) {
    // Exports by ordinal do not exist on this host.
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(loader, name);
  Dl_info info{};
  if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fbase != static_cast<void*>(module)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE module) {
  Library library;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_libraries.find(module);
    if (it == g_libraries.end()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    if (--it->second.references > 0) return TRUE;
    library = it->second;
    g_libraries.erase(it);
  }
  dlclose(library.loader);
  // A library the loader keeps mapped (it may not be unloaded) keeps its name and stays in
  // use, so its descriptor stays open for the rest of the process.
  std::string byDescriptor = "/proc/self/fd/" + std::to_string(library.fd);
  void* still = dlopen(byDescriptor.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still != nullptr) dlclose(still);
  else CloseFile(library.fd, library.hintFd);
  return TRUE;
}
