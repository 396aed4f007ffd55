// SPDX-License-Identifier: MIT
// Looking a name up in a host folder: the exact name first, then the folder's listing, kept per
// thread while the folder is unchanged, for a name that differs only in the case of A-Z or for
// an 8.3 alias.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/core/invariant.h"
#include "platform/core/path_internal.h"

namespace platform {
namespace pathdetail {
namespace {

bool Earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
bool Same(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::vector<std::string> ListFolder(const std::string& hostDir, int dirFd, bool* whole) {
  std::vector<std::string> names;
  if (whole != nullptr) *whole = false;
  DIR* d = nullptr;
  int fd = dirFd >= 0 ? HostOpenAt(dirFd, ".", O_RDONLY | O_DIRECTORY)
                      : HostOpenAt(AT_FDCWD, hostDir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0 && (d = fdopendir(fd)) == nullptr) ::close(fd);
  if (!d) return names;
  errno = 0;
  while (dirent* e = HostReadDir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
    names.emplace_back(e->d_name);
  }
  if (whole != nullptr) *whole = errno == 0;
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The names of the folder listed last on this thread, kept while the folder is unchanged: a
// folder's change time moves with every entry added, removed or renamed in it, and a listing
// is trusted only when it was taken after the tick of the folder's last change (a change later
// in the same tick would leave the change time as it was).
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec changed {};  // the folder's change time when it was listed
  bool trusted = false;
  unsigned codepage = 0;
  std::vector<std::string> names;  // in byte order

  const std::vector<std::string>& Aliases() const {
    if (!aliasesMade) {
      aliases = AliasesOf(names, codepage);
      aliasesMade = true;
    }
    // One alias for each entry, and an entry has one exactly when its name is no 8.3 name.
    TIDALIX_ASSERT(aliases.size() == names.size());
    for (size_t i = 0; i < names.size(); ++i) TIDALIX_ASSERT(aliases[i].empty() == IsValidShortName(names[i]));
    return aliases;
  }
  mutable std::vector<std::string> aliases;
  mutable bool aliasesMade = false;
};
thread_local Listing t_listing;

// What a kept listing is: the folder's names once each, in byte order (the aliases are numbered
// in that order), without "." and "..", and its aliases, once made, one for each name.
void CheckListing(const Listing& l) {
  TIDALIX_ASSERT(std::adjacent_find(l.names.begin(), l.names.end(), [](const std::string& a, const std::string& b) {
                   return !(a < b);
                 }) == l.names.end());
  for (const std::string& n : l.names) TIDALIX_ASSERT(!n.empty() && n != "." && n != "..");
  TIDALIX_ASSERT(!l.aliasesMade || l.aliases.size() == l.names.size());
}

const Listing& ListingOf(const std::string& hostDir, int dirFd, unsigned codepage) {
  struct stat st;
  int rc = dirFd >= 0 ? HostFStatAt(dirFd, "", &st, AT_EMPTY_PATH) : HostLstat(hostDir.c_str(), &st);
  Listing& l = t_listing;
  if (rc == 0 && l.trusted && l.dev == st.st_dev && l.ino == st.st_ino && l.codepage == codepage &&
      Same(l.changed, st.st_ctim)) {
    CheckListing(l);
    return l;
  }
  struct timespec before;
  clock_gettime(CLOCK_REALTIME_COARSE, &before);
  bool whole = false;
  l.names = ListFolder(hostDir, dirFd, &whole);
  l.aliases.clear();
  l.aliasesMade = false;
  l.codepage = codepage;
  // A listing cut short by a failed read is used for this look-up alone.
  l.trusted = rc == 0 && whole && Earlier(st.st_ctim, before);
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.changed = st.st_ctim;
  CheckListing(l);
  return l;
}

}  // namespace

Found FindEntry(const std::string& hostDir, const std::string& wanted, bool shortNames, unsigned codepage, int dirFd) {
  Found f;
  auto take = [&](const std::string& n) {
    if (dirFd >= 0) {
      if (HostFStatAt(dirFd, n.c_str(), &f.st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    } else {
      std::string full = hostDir + "/" + n;
      if (HostLstat(full.c_str(), &f.st) != 0) return false;
    }
    f.name = n;
    f.exists = true;
    f.isLink = S_ISLNK(f.st.st_mode);
    f.isDir = S_ISDIR(f.st.st_mode);
    return true;
  };
  if (take(wanted)) return f;
  const Listing& listing = ListingOf(hostDir, dirFd, codepage);
  for (const std::string& n : listing.names)
    if (SameName(n, wanted, codepage) && take(n)) return f;
  if (shortNames && wanted.find('~') != std::string::npos) {
    const std::vector<std::string>& aliases = listing.Aliases();
    for (size_t i = 0; i < listing.names.size(); ++i)
      if (!aliases[i].empty() && SameName(aliases[i], wanted, codepage) && take(listing.names[i])) return f;
  }
  f.name = wanted;
  return f;
}

}  // namespace pathdetail
}  // namespace platform
