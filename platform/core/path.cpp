// SPDX-License-Identifier: MIT
// The path resolver: Windows paths of the running process onto host paths inside the machine.
//
// A path is first normalized from its text alone (drive, current directory, "." and "..",
// separators), then walked one component at a time from the drive folder with lstat, so that no
// host link is ever followed and nothing outside the machine is reached. A component is found by
// its exact name first; only when that is missing is the folder listed, for a match without
// regard to the case of A-Z and, when the machine keeps short names, for an 8.3 alias.
//
// The folders of the last two resolved paths are remembered (per thread) with a descriptor, so
// that resolving many paths of one folder, or going back and forth between a folder and its
// parent, costs one look-up of the name in it, and the last folder listed is kept, so that names
// missing from a large folder cost no listing each.
#include "platform/core/path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/core/invariant.h"
#include "platform/core/machine.h"
#include "platform/core/path_internal.h"
#include "platform/core/path_memo.h"
#include "platform/kernel32/unique_fd.h"

namespace platform {

using namespace pathdetail;

namespace {

// The folder of the last path resolved on this thread, and the one remembered before it: a run
// of calls that goes back and forth between two folders (a folder's files, then the folder
// itself in its parent) finds both without a walk from the drive.
thread_local FolderMemo t_memo;
thread_local FolderMemo t_previous;

DWORD Resolve(const char* path, ResolvedPath* out, bool trustFolder);

}  // namespace

DWORD ResolvePath(const char* path, ResolvedPath* out) { return Resolve(path, out, false); }

DWORD ResolvePathTrustingFolder(const char* path, ResolvedPath* out) { return Resolve(path, out, true); }

namespace {

// Puts `out` back to a path not yet resolved; its texts keep the room they had, so that a caller
// resolving path after path into one ResolvedPath makes no allocation for them. Every field of
// ResolvedPath is set here.
void Reset(ResolvedPath* out) {
  out->windows.clear();
  out->host.clear();
  out->hostParent.clear();
  out->leaf.clear();
  out->drive = 0;
  out->isRoot = out->exists = out->isDirectory = out->isLink = out->givenNormal = false;
  out->mode = 0;
  out->size = 0;
  out->dev = out->parentDev = 0;
  out->ino = out->parentIno = 0;
  out->parentFd = -1;
  out->parentLease = 0;
  out->parentSeen = false;
  out->parentChanged = {};
}

// Makes `out` the text `folder`, then `separator` (none when 0), then `name`, in one go.
void SetJoined(std::string* out, const std::string& folder, char separator, const std::string& name) {
  out->resize(folder.size() + (separator != 0) + name.size());
  char* w = out->data();
  std::memcpy(w, folder.data(), folder.size());
  w += folder.size();
  if (separator != 0) *w++ = separator;
  std::memcpy(w, name.data(), name.size());
}

DWORD ResolveRoot(const MachineConfig& m, char drive, ResolvedPath* out) {
  struct stat st;
  std::string driveHost = m.root + "/drive_" + Fold(drive);
  if (HostLstat(driveHost.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  out->windows.assign(1, drive);
  out->windows += ":\\";
  out->host = driveHost;
  out->hostParent = driveHost;
  out->isRoot = true;
  out->exists = true;
  out->isDirectory = true;
  out->mode = st.st_mode;
  out->dev = st.st_dev;
  out->ino = st.st_ino;
  out->parentDev = st.st_dev;
  out->parentIno = st.st_ino;
  return 0;
}

DWORD Resolve(const char* path, ResolvedPath* out, bool trustFolder) {
  Reset(out);
  const MachineConfig* m = CurrentMachine();
  if (!m) return ERROR_PATH_NOT_FOUND;
  if (path == nullptr || *path == 0) return ERROR_PATH_NOT_FOUND;

  // The normalized text of the folder that holds the last component, and that component: as
  // they stand in a path that is already normal (an uninstall's every file), else from the
  // path's components.
  Normal n;
  bool split = false;
  std::string joined;
  std::string_view folder;
  std::string leaf;
  size_t at = InRememberedFolder(t_memo, path);
  if (at == 0) at = InRememberedFolder(t_previous, path);
  if (at != 0) {
    folder = std::string_view(path, at == 3 ? 3 : at - 1);
    leaf = path + at;
    n.drive = path[0];
  } else if (AlreadyNormal(path, true)) {
    const char* cut = std::strrchr(path, '\\');  // no double-byte character in a normal path
    folder = std::string_view(path, cut == path + 2 ? 3 : static_cast<size_t>(cut - path));
    leaf = cut + 1;
    n.drive = path[0];
  } else {
    if (DWORD e = Normalize(path, &n)) return e;
    split = true;
    if (n.parts.empty()) {
      out->drive = n.drive;
      return ResolveRoot(*m, n.drive, out);
    }
    joined = JoinWindows(n.drive, n.parts, n.parts.size() - 1);
    folder = joined;
    leaf = std::move(n.parts.back());
  }
  out->drive = n.drive;

  // The folder that holds the last component: remembered, or walked to from the drive.
  struct stat st;
  const std::string* host = nullptr;
  const std::string* windows = nullptr;
  std::string walkedHost, walkedWindows;
  int dirFd = -1;
  // The remembered folder must still stand at its path, and not be a deleted folder whose
  // number a new one at the same path happens to have been given; a caller that trusts it skips
  // that look (see ResolvePathTrustingFolder).
  bool unchecked = false;
  if (!MemoFits(t_memo, m->root, folder) && MemoFits(t_previous, m->root, folder))
    t_memo.Swap(t_previous);  // a descriptor lent from the memo it was is lent no longer (its lease)
  if (MemoFits(t_memo, m->root, folder)) {
    bool known = false;
    if (Trusted(t_memo, trustFolder)) {
      st.st_dev = t_memo.dev;
      st.st_ino = t_memo.ino;
      known = unchecked = true;
    } else {
      known = StillStands(t_memo, &st);
    }
    if (known) {
      host = &t_memo.host;
      windows = &t_memo.windows;
      dirFd = t_memo.fd;
    }
  }
  if (host == nullptr) {
    if (!split)
      if (DWORD e = Normalize(path, &n)) return e;
    const std::vector<std::string>& parts = n.parts;
    // Walked from the deepest remembered folder that holds it, through descriptors, when that one
    // can be trusted or is still seen at its path; else from the drive, by host paths.
    FolderMemo* from = nullptr;
    for (FolderMemo* memo : {&t_memo, &t_previous})
      if (HoldsFolder(*memo, m->root, folder) && (from == nullptr || memo->given.size() > from->given.size()))
        from = memo;
    bool fromUnchecked = false;
    if (from != nullptr) {
      if (Trusted(*from, trustFolder)) fromUnchecked = true;
      else if (!StillStands(*from, &st)) from = nullptr;
    }
    size_t i = 0;
    UniqueFd walked;  // the folder walked to, when it was opened through its parent
    int walkFd = -1;  // a descriptor of the folder walked to so far, or -1
    if (from != nullptr) {
      walkedHost = from->host;
      walkedWindows = from->windows;
      if (walkedWindows.size() == 3) walkedWindows.pop_back();  // a drive's root: "X:", as below
      walkFd = from->fd;
      CheckMemo(*from);
      i = ComponentCount(from->given, m->codepage);
    } else {
      walkedHost = m->root + "/drive_" + Fold(n.drive);
      if (HostLstat(walkedHost.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
      walkedWindows = std::string(1, n.drive) + ":";
    }
    for (; i + 1 < parts.size(); ++i) {
      Found f = FindEntry(walkedHost, parts[i], m->shortNames, m->codepage, walkFd);
      if (!f.exists || f.isLink || !f.isDir) {
        // A folder trusted without a look may be gone from its path (another process removed it
        // and made it again): the path is walked again, every folder looked at.
        if (fromUnchecked) return Resolve(path, out, false);
        return ERROR_PATH_NOT_FOUND;
      }
      walkedHost += "/" + f.name;
      walkedWindows += "\\" + f.name;
      st = f.st;
      if (walkFd >= 0) {
        walked.Reset(HostOpenAt(walkFd, f.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW));
        walkFd = walked.get();  // -1: the rest is walked by host paths
      }
    }
    if (walkedWindows.size() == 2) walkedWindows += "\\";
    // The folder remembered so far becomes the previous one.
    t_previous.Forget();
    t_previous.Swap(t_memo);
    t_memo.Remember(m->root, std::string(folder), walkedWindows, walkedHost, st, walked.Release());
    dirFd = t_memo.fd;
    host = &walkedHost;
    windows = &walkedWindows;
  }
  out->parentFd = dirFd;
  out->parentLease = t_memo.lease;
  out->parentDev = st.st_dev;
  out->parentIno = st.st_ino;
  // The descriptor lent is the current memo's, of the folder reported as the parent; the two
  // memos never share a descriptor, nor a lease, so that one lent from the memo that was is
  // known to be lent no longer.
  CheckMemo(t_memo);
  CheckMemo(t_previous);
  TIDALIX_ASSERT(dirFd == t_memo.fd);
  TIDALIX_ASSERT(dirFd < 0 || (t_memo.dev == st.st_dev && t_memo.ino == st.st_ino));
  TIDALIX_ASSERT(t_memo.lease != t_previous.lease);
  TIDALIX_ASSERT(t_memo.fd < 0 || t_memo.fd != t_previous.fd);

  Found f = FindEntry(*host, leaf, m->shortNames, m->codepage, dirFd);
  if (!f.exists && unchecked) {
    if (!StillStands(t_memo, &st)) {
      t_memo.Forget();
      return Resolve(path, out, false);
    }
  }
  // The folder's path ends with a separator only when it is a drive's root (three bytes); its
  // last byte may otherwise be the second byte of a double-byte character.
  const bool separate = windows->size() != 3;
  if (windows->size() + separate + f.name.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  out->hostParent.assign(*host);
  SetJoined(&out->host, *host, '/', f.name);
  SetJoined(&out->windows, *windows, separate ? '\\' : 0, f.name);
  out->leaf.assign(f.name);
  out->givenNormal = !split;
  out->exists = f.exists;
  out->isDirectory = f.isDir && !f.isLink;
  out->isLink = f.isLink;
  // The folder's listing was looked at through the descriptor lent, after the exact name missed.
  if (!f.exists && f.folderSeen && dirFd >= 0 && f.folder.st_dev == st.st_dev && f.folder.st_ino == st.st_ino) {
    out->parentSeen = true;
    out->parentChanged = f.folder.st_ctim;
  }
  if (f.exists) {
    out->mode = f.st.st_mode;
    out->size = static_cast<uint64_t>(f.st.st_size);
    out->dev = f.st.st_dev;
    out->ino = f.st.st_ino;
  }
  return 0;
}

}  // namespace

int LentParentFd(const ResolvedPath& r) {
  if (r.parentFd < 0 || r.parentFd != t_memo.fd || r.parentLease != t_memo.lease) return -1;
  return r.parentFd;
}

bool StateBeforeCreation(const ResolvedPath& r, int dirFd, struct stat* before) {
  if (r.parentSeen && dirFd >= 0 && dirFd == LentParentFd(r)) {
    *before = {};
    before->st_dev = r.parentDev;
    before->st_ino = r.parentIno;
    before->st_ctim = r.parentChanged;
    return true;
  }
  return HostFStatAt(dirFd, "", before, AT_EMPTY_PATH) == 0;
}

std::string HostToWindows(const std::string& hostPath) {
  const MachineConfig* m = CurrentMachine();
  if (!m) return "";
  std::string prefix = m->root + "/drive_";
  if (hostPath.compare(0, prefix.size(), prefix) != 0 || hostPath.size() <= prefix.size()) return "";
  char letter = hostPath[prefix.size()];
  if (letter < 'a' || letter > 'z') return "";
  std::string rest = hostPath.substr(prefix.size() + 1);
  if (!rest.empty() && rest[0] != '/') return "";
  std::string w = std::string(1, Upper(letter)) + ":";
  if (rest.empty() || rest == "/") return w + "\\";
  for (char c : rest) w += c == '/' ? '\\' : c;
  if (w.size() > 3 && w.back() == '\\') w.pop_back();
  return w;
}

std::string WindowsToHost(const std::string& windowsPath) {
  ResolvedPath r;
  if (ResolvePath(windowsPath.c_str(), &r) != 0) return "";
  return r.host;
}

}  // namespace platform
