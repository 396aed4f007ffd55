// SPDX-License-Identifier: MIT
// The tool's files and folders on the computer, alike in both builds (see computer.h): made,
// written and marked read-only through the Win32 file functions, the stand-in's on the host
// build and the system's on Windows. So the computer's own rules hold for the tool as for any
// program of it: a file in use (held open, running) is not replaced, a read-only file is refused
// until its attribute is lifted, and no link of the host is followed.
#include <string>
#include <vector>

#include "tools/tidalix/computer.h"
#include "tools/tidalix/machine_access.h"
#include "windows.h"

namespace tidalix {
namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

std::string LastErrorText() { return ErrorText(static_cast<long>(GetLastError())); }

// Writes `bytes` to the open file `h`; false with the system's error set when a write fails.
bool WriteAll(HANDLE h, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = bytes.size() - done > 0x100000 ? 0x100000 : static_cast<DWORD>(bytes.size() - done), written = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += written;
  }
  return true;
}

// Writes the whole file `path` through the open handle `h` and closes it; a file that cannot be
// written whole is deleted, so that no half of it stays behind.
bool FillAndClose(HANDLE h, const std::string& path, const std::string& bytes, std::string* error) {
  if (!WriteAll(h, bytes)) {
    std::string why = LastErrorText();
    CloseHandle(h);
    DeleteFileA(path.c_str());
    return Fail(error, path + ": cannot be written (" + why + ")");
  }
  if (!CloseHandle(h)) {
    std::string why = LastErrorText();
    DeleteFileA(path.c_str());
    return Fail(error, path + ": cannot be written (" + why + ")");
  }
  return true;
}

}  // namespace

bool MakeFolders(const std::string& windowsPath, std::vector<std::string>* created, std::string* error) {
  MachineFile f;
  bool found = LookUp(windowsPath, &f, nullptr);
  if (found && f.exists) return f.isDirectory || Fail(error, windowsPath + ": exists and is not a folder");
  // The folder above first, when it is missing too.
  std::string full;
  if (!NormalizeWindowsPath(windowsPath, &full)) return Fail(error, windowsPath + ": not a valid Windows path");
  size_t cut = full.find_last_of('\\');
  if (cut == std::string::npos || cut < 2 || full.size() <= 3)
    return Fail(error, windowsPath + ": its drive is not there");
  if (cut > 2 && !MakeFolders(full.substr(0, cut), created, error)) return false;
  if (!LookUp(full, &f, error)) return false;
  if (f.exists) return f.isDirectory || Fail(error, windowsPath + ": exists and is not a folder");
  if (!CreateDirectoryA(f.windows.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return Fail(error, windowsPath + ": cannot be created (" + LastErrorText() + ")");
  if (created) {
    // As the disk spells it now.
    MachineFile made;
    created->push_back(LookUp(f.windows, &made, nullptr) ? made.windows : f.windows);
  }
  return true;
}

bool WriteMachineFile(const std::string& windowsPath, const std::string& bytes, bool executable, std::string* error) {
  MachineFile f;
  if (!LookUp(windowsPath, &f, error)) return false;
  if (f.isDirectory) return Fail(error, windowsPath + ": is a folder");
  // An installer replaces a read-only file of its own: the attribute goes first, and comes back
  // when the file cannot be replaced after all (it is in use, say).
  DWORD attributes = f.exists ? GetFileAttributesA(f.windows.c_str()) : INVALID_FILE_ATTRIBUTES;
  bool lifted = false;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    if (!SetFileAttributesA(f.windows.c_str(), attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL)))
      return Fail(error, windowsPath + ": cannot be written (" + LastErrorText() + ")");
    lifted = true;
  }
  // Shared for reading and writing, so that installs at once that put the same shared library
  // in place do not refuse each other; a holder that shares no writing still refuses this one.
  HANDLE h = CreateFileA(f.windows.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::string why = LastErrorText();
    if (lifted) SetFileAttributesA(f.windows.c_str(), attributes);
    return Fail(error, windowsPath + ": cannot be written (" + why + ")");
  }
  if (!FillAndClose(h, f.windows, bytes, error)) return false;
  return MarkWritten(f, executable, error);
}

bool SetReadOnly(const std::string& windowsPath, std::string* error) {
  MachineFile f;
  if (!LookUp(windowsPath, &f, error)) return false;
  if (!f.exists) return Fail(error, windowsPath + ": does not exist");
  if (f.isDirectory) return Fail(error, windowsPath + ": is not a file");
  DWORD attributes = GetFileAttributesA(f.windows.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return Fail(error, windowsPath + ": cannot be made read-only (" + LastErrorText() + ")");
  attributes &= ~FILE_ATTRIBUTE_NORMAL;
  if (!SetFileAttributesA(f.windows.c_str(), attributes | FILE_ATTRIBUTE_READONLY))
    return Fail(error, windowsPath + ": cannot be made read-only (" + LastErrorText() + ")");
  return true;
}

bool CopyIntoNewFile(const MachineFile& folder, const std::string& name, const std::string& source, bool executable,
                     std::string* error) {
  std::string path = folder.windows + (folder.windows.size() == 3 ? "" : "\\") + name, bytes;
  if (!ReadSourceFile(source, &bytes, error)) return false;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(error, path + ": cannot be written (" + LastErrorText() + ")");
  // Marked through the handle it was made with, before its bytes: the new file is not looked
  // for again by its path.
  if (!MarkWrittenOpen(h, path, executable, error)) {
    CloseHandle(h);
    DeleteFileA(path.c_str());
    return false;
  }
  return FillAndClose(h, path, bytes, error);
}

}  // namespace tidalix
