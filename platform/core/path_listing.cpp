// SPDX-License-Identifier: MIT
// Looking a name up in a host folder: the exact name first, then the folder's listing, kept per
// thread while the folder is unchanged and told of the names this thread creates in it, for a
// name that differs only in the case of A-Z or for an 8.3 alias.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/core/invariant.h"
#include "platform/core/path.h"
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

// A name with the letters A-Z folded, as SameName compares names: the second byte of a
// double-byte character stays as it is. Two names are the same name exactly when their folded
// forms are equal.
std::string FoldedName(const std::string& name, unsigned codepage) {
  std::string out = name;
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsLeadByte(codepage, static_cast<unsigned char>(out[i])) && i + 1 < out.size()) ++i;
    else out[i] = Fold(out[i]);
  }
  return out;
}

// The names of a folder listed on this thread, kept while the folder is unchanged: a folder's
// change time moves with every entry added, removed or renamed in it, and a listing is trusted
// only when it was taken after the tick of the folder's last change (a change later in the same
// tick would leave the change time as it was). A name this thread creates in the folder is
// learned (NoteCreated) instead of the folder being read again, and a folder it creates is known
// to be empty: its change time then is the one its listing holds, so that a change another
// process made since is seen as a change. What another process does to the folder between the
// look at it before the creation and the one after goes unseen until the folder is read again,
// as it would between a reading and the creation.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec changed {};  // the folder's change time when it was listed, or when it last learned a name
  bool trusted = false;
  unsigned codepage = 0;
  std::multimap<std::string, std::string> names;  // by folded name
  size_t read = 0;     // how many names the folder held when it was read
  size_t learned = 0;  // names learned since

  // The names in byte order and the alias of each (the aliases are numbered in that order).
  const std::vector<std::string>& Sorted() const {
    if (!aliasesMade) {
      sorted.clear();
      for (const auto& [folded, name] : names) sorted.push_back(name);
      std::sort(sorted.begin(), sorted.end());
      aliases = AliasesOf(sorted, codepage);
      aliasesMade = true;
    }
    // One alias for each entry, and an entry has one exactly when its name is no 8.3 name.
    TIDALIX_ASSERT(aliases.size() == names.size() && sorted.size() == names.size());
    for (size_t i = 0; i < sorted.size(); ++i) TIDALIX_ASSERT(aliases[i].empty() == IsValidShortName(sorted[i]));
    return sorted;
  }
  mutable std::vector<std::string> sorted, aliases;
  mutable bool aliasesMade = false;
};
// The two folders listed last: the folder an install makes folders in stays listed while the
// folder it fills is.
thread_local Listing t_listings[2];
thread_local unsigned t_newest = 0;  // which of them was used last

Listing* KeptListing(dev_t dev, ino_t ino) {
  for (unsigned i = 0; i < 2; ++i)
    if (t_listings[i].dev == dev && t_listings[i].ino == ino && (t_listings[i].dev != 0 || t_listings[i].ino != 0)) {
      t_newest = i;
      return &t_listings[i];
    }
  return nullptr;
}

// The listing to replace: the one used less recently.
Listing& OlderListing() {
  t_newest ^= 1;
  return t_listings[t_newest];
}

// What a kept listing is: the folder's names once each (checked name by name where the folder
// is read, so that a look-up in a large folder stays cheap), without "." and "..", each under
// its folded form; the names read with the folder and those learned since; and its aliases,
// once made, one for each name. The two kept listings are of two folders.
bool EveryNameOnce(const Listing& l) {
  std::vector<std::string> inOrder;
  for (const auto& [folded, name] : l.names) {
    if (name.empty() || name == "." || name == ".." || folded != FoldedName(name, l.codepage)) return false;
    inOrder.push_back(name);
  }
  std::sort(inOrder.begin(), inOrder.end());
  return std::adjacent_find(inOrder.begin(), inOrder.end()) == inOrder.end();
}
void CheckListing(const Listing& l, bool everyName = false) {
  TIDALIX_ASSERT(!everyName || EveryNameOnce(l));
  TIDALIX_ASSERT(l.names.size() == l.read + l.learned);
  TIDALIX_ASSERT(!l.aliasesMade || (l.aliases.size() == l.names.size() && l.sorted.size() == l.names.size()));
  TIDALIX_ASSERT(t_listings[0].dev != t_listings[1].dev || t_listings[0].ino != t_listings[1].ino ||
                 (t_listings[0].dev == 0 && t_listings[0].ino == 0));
}

// The listing of the folder; `*seen` receives the folder's state as the look at it found it.
const Listing& ListingOf(const std::string& hostDir, int dirFd, unsigned codepage, Found* seen) {
  struct stat& st = seen->folder;
  int rc = dirFd >= 0 ? HostFStatAt(dirFd, "", &st, AT_EMPTY_PATH) : HostLstat(hostDir.c_str(), &st);
  seen->folderSeen = rc == 0;
  Listing* kept = rc == 0 ? KeptListing(st.st_dev, st.st_ino) : nullptr;
  if (kept != nullptr && kept->trusted && kept->codepage == codepage && Same(kept->changed, st.st_ctim)) {
    CheckListing(*kept);
    return *kept;
  }
  Listing& l = kept != nullptr ? *kept : OlderListing();
  struct timespec before;
  clock_gettime(CLOCK_REALTIME_COARSE, &before);
  bool whole = false;
  std::vector<std::string> names = ListFolder(hostDir, dirFd, &whole);
  l.names.clear();
  for (std::string& n : names) {
    std::string folded = FoldedName(n, codepage);
    l.names.emplace(std::move(folded), std::move(n));
  }
  l.read = l.names.size();
  l.learned = 0;
  l.sorted.clear();
  l.aliases.clear();
  l.aliasesMade = false;
  l.codepage = codepage;
  // A listing cut short by a failed read is used for this look-up alone.
  l.trusted = rc == 0 && whole && Earlier(st.st_ctim, before);
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.changed = st.st_ctim;
  CheckListing(l, true);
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
  const Listing& listing = ListingOf(hostDir, dirFd, codepage, &f);
  // The names that differ from it only in the case of A-Z, in byte order.
  auto [first, last] = listing.names.equal_range(FoldedName(wanted, codepage));
  if (first != last) {
    std::vector<std::string> same;
    for (auto it = first; it != last; ++it) same.push_back(it->second);
    std::sort(same.begin(), same.end());
    for (const std::string& n : same)
      if (take(n)) return f;
  }
  if (shortNames && wanted.find('~') != std::string::npos) {
    const std::vector<std::string>& names = listing.Sorted();
    for (size_t i = 0; i < names.size(); ++i)
      if (!listing.aliases[i].empty() && SameName(listing.aliases[i], wanted, codepage) && take(names[i])) return f;
  }
  f.name = wanted;
  return f;
}

}  // namespace pathdetail

void NoteCreated(int dirFd, const struct stat& before, const std::string& name, bool folder) {
  using namespace pathdetail;
  Listing* kept = KeptListing(before.st_dev, before.st_ino);
  if (kept == nullptr || !kept->trusted || !Same(kept->changed, before.st_ctim)) return;
  Listing& l = *kept;
  struct stat after, made;
  if (HostFStatAt(dirFd, "", &after, AT_EMPTY_PATH) != 0 || after.st_dev != l.dev || after.st_ino != l.ino) {
    l.trusted = false;
    return;
  }
  std::string folded = FoldedName(name, l.codepage);
  auto [first, last] = l.names.equal_range(folded);
  for (auto it = first; it != last; ++it)
    if (it->second == name) {
      l.trusted = false;  // it was there after all: the folder is read again at the next look-up
      return;
    }
  l.names.emplace(std::move(folded), name);
  ++l.learned;
  l.changed = after.st_ctim;
  l.aliasesMade = false;
  CheckListing(l);
  TIDALIX_ASSERT(l.names.count(FoldedName(name, l.codepage)) > 0);
  // The new folder, empty, in the other listing.
  if (!folder || HostFStatAt(dirFd, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(made.st_mode) ||
      KeptListing(made.st_dev, made.st_ino) != nullptr)
    return;
  const unsigned codepage = l.codepage;
  KeptListing(l.dev, l.ino);  // the parent is the newer one
  Listing& empty = OlderListing();
  empty.names.clear();
  empty.read = empty.learned = 0;
  empty.sorted.clear();
  empty.aliases.clear();
  empty.aliasesMade = false;
  empty.codepage = codepage;
  empty.trusted = true;
  empty.dev = made.st_dev;
  empty.ino = made.st_ino;
  empty.changed = made.st_ctim;
  CheckListing(empty, true);
}

}  // namespace platform
