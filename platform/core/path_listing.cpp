// Looking a name up in a host folder: the exact name first, then the folder's listing, kept per
// thread while the folder is unchanged, for a name that differs only in the case of A-Z or for
// an 8.3 alias.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/path_internal.h"

namespace platform {
namespace pathdetail {
namespace {

bool Earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
bool Same(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::vector<std::string> ListFolder(const std::string& hostDir, int dirFd) {
  std::vector<std::string> names;
  DIR* d = nullptr;
  if (dirFd >= 0) {
    int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && (d = fdopendir(fd)) == nullptr) ::close(fd);
  } else {
    d = opendir(hostDir.c_str());
  }
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
      continue;
    names.emplace_back(e->d_name);
  }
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
    return aliases;
  }
  mutable std::vector<std::string> aliases;
  mutable bool aliasesMade = false;
};
thread_local Listing t_listing;

const Listing& ListingOf(const std::string& hostDir, int dirFd, unsigned codepage) {
  struct stat st;
  int rc = dirFd >= 0 ? fstat(dirFd, &st) : lstat(hostDir.c_str(), &st);
  Listing& l = t_listing;
  if (rc == 0 && l.trusted && l.dev == st.st_dev && l.ino == st.st_ino && l.codepage == codepage &&
      Same(l.changed, st.st_ctim))
    return l;
  struct timespec before;
  clock_gettime(CLOCK_REALTIME_COARSE, &before);
  l.names = ListFolder(hostDir, dirFd);
  l.aliases.clear();
  l.aliasesMade = false;
  l.codepage = codepage;
  l.trusted = rc == 0 && Earlier(st.st_ctim, before);
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.changed = st.st_ctim;
  return l;
}

}  // namespace

Found FindEntry(const std::string& hostDir, const std::string& wanted, bool shortNames, unsigned codepage,
                int dirFd) {
  Found f;
  auto take = [&](const std::string& n) {
    if (dirFd >= 0) {
      if (fstatat(dirFd, n.c_str(), &f.st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    } else {
      std::string full = hostDir + "/" + n;
      if (lstat(full.c_str(), &f.st) != 0) return false;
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
