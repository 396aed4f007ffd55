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

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/coarse_clock.h"
#include "platform/core/codepage.h"
#include "platform/core/machine.h"
#include "platform/core/process.h"
#include "platform/kernel32/unique_fd.h"

namespace platform {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The code page the machine's names are written in (1252 without a machine).
unsigned NameCodepage() {
  const MachineConfig* m = CurrentMachine();
  return m != nullptr ? m->codepage : 1252;
}

// Whether two names are the same without regard to the case of A-Z. The second byte of a
// double-byte character is compared as it stands: it is part of that character, not a letter.
bool SameName(const std::string& a, const std::string& b, unsigned codepage) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (IsLeadByte(codepage, static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool ForbiddenInName(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*' || c == ':';
}

// Changes this process made to the folders of any machine (a folder removed, anything renamed).
std::atomic<uint64_t> g_namespaceChanges{0};

bool Earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
bool Same(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The names of a folder, in byte order: of the folder `dirFd` holds when it is not -1 (no path
// walked again), else of the one at `hostDir`.
std::vector<std::string> ListFolder(const std::string& hostDir, int dirFd = -1) {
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

bool IsValidShortName(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  if (name == "." || name == "..") return false;
  size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (char c : name) {
    if (c == '.') continue;
    if (c == ' ' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']') return false;
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The longest start of `s` no longer than `n` bytes that ends between two characters.
size_t WholeCharacters(const std::string& s, size_t n, unsigned codepage) {
  size_t end = 0;
  while (end < s.size()) {
    size_t next = end + (IsLeadByte(codepage, static_cast<unsigned char>(s[end])) && end + 1 < s.size() ? 2 : 1);
    if (next > n) break;
    end = next;
  }
  return end;
}

// The basis of an alias: the cleaned base name and extension, upper case. A double-byte
// character is kept as it stands.
void AliasBasis(const std::string& name, unsigned codepage, std::string* base, std::string* ext) {
  size_t dot = name.find_last_of('.');
  if (dot == 0) dot = std::string::npos;
  std::string b = name.substr(0, dot);
  std::string e = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto clean = [codepage](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (IsLeadByte(codepage, static_cast<unsigned char>(c)) && i + 1 < s.size()) {
        out += c;
        out += s[++i];
        continue;
      }
      if (c == ' ' || c == '.') continue;
      if (c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']') c = '_';
      out += Upper(c);
    }
    return out;
  };
  // A base that cleans to nothing (a name of only spaces and dots before its extension) is "_".
  std::string cleanBase = clean(b);
  *base = cleanBase.empty() ? std::string(1, '_') : std::move(cleanBase);
  std::string cleanExt = clean(e);
  *ext = cleanExt.substr(0, WholeCharacters(cleanExt, 3, codepage));
}

std::string MakeAlias(const std::string& base, const std::string& ext, size_t number, unsigned codepage) {
  std::string digits = std::to_string(number);
  size_t keep = WholeCharacters(base, std::min<size_t>(6, 7 - std::min<size_t>(digits.size(), 6)), codepage);
  std::string alias = base.substr(0, keep) + "~" + digits;
  if (!ext.empty()) alias += "." + ext;
  return alias;
}

// The alias of every entry of a folder ("" for an entry whose name is a valid 8.3 name), in the
// order of `names`, which is byte order. Entries whose aliases share the first six characters
// and the extension are numbered 1, 2, ... in that order.
// A number whose alias an entry of the folder already bears as its own 8.3 name is passed over.
std::vector<std::string> AliasesOf(const std::vector<std::string>& names, unsigned codepage) {
  std::vector<std::string> aliases(names.size());
  std::map<std::string, size_t> numbers;
  std::set<std::string> taken;  // the folder's own 8.3 names, upper case
  for (const std::string& n : names) {
    if (!IsValidShortName(n) || n.find('~') == std::string::npos) continue;
    std::string upper;
    for (char c : n) upper += Upper(c);
    taken.insert(upper);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (IsValidShortName(names[i])) continue;
    std::string base, ext;
    AliasBasis(names[i], codepage, &base, &ext);
    size_t& n = numbers[base.substr(0, WholeCharacters(base, 6, codepage)) + "." + ext];
    do {
      aliases[i] = MakeAlias(base, ext, ++n, codepage);
    } while (taken.count(aliases[i]));
  }
  return aliases;
}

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

struct Found {
  std::string name;
  bool exists = false;
  bool isDir = false;
  bool isLink = false;
  struct stat st {};
};

// Finds `wanted` in the host folder `hostDir`; `dirFd`, when not -1, is a descriptor of that
// same folder, which spares the kernel a walk of the whole path for each look-up.
Found FindEntry(const std::string& hostDir, const std::string& wanted, bool shortNames, unsigned codepage,
                int dirFd = -1) {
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

// The components of a path after normalization, and its drive.
struct Normal {
  char drive = 'C';
  std::vector<std::string> parts;
  bool trailingSeparator = false;
};

// Splits a path text at its separators; the second byte of a double-byte character is never
// one. Returns whether the text ends with a separator.
bool Split(const std::string& s, std::vector<std::string>* parts, unsigned codepage) {
  size_t start = 0;
  bool endsWithSeparator = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    endsWithSeparator = false;
    if (IsLeadByte(codepage, static_cast<unsigned char>(c)) && i + 1 < s.size()) {
      ++i;
    } else if (IsSeparator(c)) {
      if (i > start) parts->emplace_back(s, start, i - start);
      start = i + 1;
      endsWithSeparator = true;
    }
  }
  if (s.size() > start) parts->emplace_back(s, start, s.size() - start);
  return endsWithSeparator;
}

// What each byte is to AlreadyNormal, as bits: a separator may not follow a byte with
// kEndsBadly (another separator, a dot or a blank), nor may the path end with one.
enum : unsigned {
  kSeparatorBit = 1,   // shifted, it meets kEndsBadly of the byte before
  kEndsBadly = 2,
  kSeparator = kSeparatorBit | kEndsBadly,
  kDotOrBlank = kEndsBadly,
  kForbidden = 4,
  kNeverNormal = 8,
  kHigh = 16,
};
struct ByteClasses {
  unsigned char of[256];
  ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      of[c] = 0;
      if (c >= 0x80) of[c] = kHigh;
      else if (ForbiddenInName(static_cast<unsigned char>(c))) of[c] = kForbidden;
    }
    of[static_cast<unsigned char>('\\')] = kSeparator;
    of[static_cast<unsigned char>('/')] = kNeverNormal;
    of[static_cast<unsigned char>('.')] = of[static_cast<unsigned char>(' ')] = kDotOrBlank;
  }
};
const ByteClasses& Classes() {
  static const ByteClasses classes;
  return classes;
}

// Whether the machine's code page has double-byte characters, whose second byte a look at single
// bytes could take for a separator.
bool DoubleByteNames() {
  const unsigned cp = NameCodepage();
  return IsLeadByte(cp, 0x81) || IsLeadByte(cp, 0xA1);
}

// Whether `path` is already in the form normalization gives: "X:\A\B" with an upper-case drive,
// single backslashes between non-empty components, none of them ending in a dot or a blank (so
// none is "." or ".."), no forbidden byte when names are checked, and no double-byte character
// whose second byte could pass for a separator.
bool AlreadyNormal(const char* path, bool checkNames) {
  const ByteClasses& kByteClasses = Classes();
  if (!(path[0] >= 'A' && path[0] <= 'Z') || path[1] != ':' || path[2] != '\\') return false;
  // The classes of all bytes together, and whether a separator followed a separator, a dot or a
  // blank ("\\\\", or a component ending in a dot or blank).
  unsigned seen = 0, misplaced = 0, last = kSeparator;
  size_t i = 3;
  for (; path[i] != 0; ++i) {
    unsigned k = kByteClasses.of[static_cast<unsigned char>(path[i])];
    misplaced |= (k << 1) & last;
    seen |= k;
    last = k;
  }
  if (misplaced & kEndsBadly) return false;
  if (seen & kNeverNormal) return false;
  if (checkNames && (seen & kForbidden)) return false;
  if ((seen & kHigh) && DoubleByteNames()) return false;
  return i > 3 && i < MAX_PATH && !(last & kEndsBadly);
}

DWORD Normalize(const char* path, Normal* out, bool checkNames = true) {
  if (path == nullptr || *path == 0) return ERROR_PATH_NOT_FOUND;
  if (AlreadyNormal(path, checkNames)) {
    // Its components as they stand, split at its backslashes.
    out->drive = path[0];
    out->trailingSeparator = false;
    out->parts.clear();
    out->parts.reserve(8);
    const char* start = path + 3;
    for (const char* c = start;; ++c) {
      if (*c == '\\' || *c == 0) {
        out->parts.emplace_back(start, static_cast<size_t>(c - start));
        if (*c == 0) break;
        start = c + 1;
      }
    }
    return 0;
  }
  std::string p = path;
  if (p.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  if (IsSeparator(p[0]) && p.size() > 1 && IsSeparator(p[1])) return ERROR_BAD_NETPATH;

  const std::string& cwd = CurrentDirectory();
  char cwdDrive = Upper(cwd.empty() ? 'C' : cwd[0]);
  out->drive = cwdDrive;
  std::vector<std::string> parts;
  std::string rest;
  const unsigned codepage = NameCodepage();
  auto cwdParts = [&]() { if (cwd.size() > 2) Split(cwd.substr(2), &parts, codepage); };
  if (p.size() >= 2 && p[1] == ':' && IsLetter(p[0])) {
    out->drive = Upper(p[0]);
    rest = p.substr(2);
    if ((rest.empty() || !IsSeparator(rest[0])) && cwdDrive == out->drive) cwdParts();
  } else if (IsSeparator(p[0])) {
    rest = p;
  } else {
    cwdParts();
    rest = p;
  }
  std::vector<std::string> given;
  bool endsWithSeparator = Split(rest, &given, codepage);
  // As Windows normalizes: a component that ends in a single dot loses it, and the last one,
  // when no separator follows it, loses all its trailing dots and blanks ("b.txt. ." is b.txt).
  for (size_t n = 0; n < given.size(); ++n) {
    std::string& c = given[n];
    if (c == "." || c == "..") continue;
    if (n + 1 == given.size() && !endsWithSeparator) {
      while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
    } else if (c.size() >= 2 && c.back() == '.' && c[c.size() - 2] != '.') {
      c.pop_back();
    }
  }
  if (!given.empty() && given.back().empty()) given.pop_back();
  for (const std::string& c : given) {
    for (size_t i = 0; checkNames && i < c.size(); ++i) {
      if (IsLeadByte(codepage, static_cast<unsigned char>(c[i])) && i + 1 < c.size()) ++i;
      else if (ForbiddenInName(static_cast<unsigned char>(c[i]))) return ERROR_INVALID_NAME;
    }
    if (c == ".") continue;
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(c);
  }
  out->trailingSeparator = !parts.empty() && endsWithSeparator;
  out->parts = std::move(parts);
  return 0;
}

std::string JoinWindows(char drive, const std::vector<std::string>& parts, size_t count) {
  std::string w = std::string(1, drive) + ":";
  if (count == 0) return w + "\\";
  for (size_t i = 0; i < count; ++i) w += "\\" + parts[i];
  return w;
}

// A descriptor of the machine folder `root` (O_PATH), kept per thread while the process's machine
// stays the same; -1 with errno when it cannot be opened.
int MachineFolderFd(const std::string& root) {
  struct Held {
    uint64_t generation = 0;
    std::string root;
    int fd = -1;
    ~Held() {
      if (fd >= 0) ::close(fd);
    }
  };
  thread_local Held held;
  const uint64_t generation = MachineGeneration();
  if (held.fd >= 0 && held.generation == generation && held.root == root) return held.fd;
  if (held.fd >= 0) ::close(held.fd);
  held.fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  held.generation = generation;
  held.root = root;
  return held.fd;
}

// Opens `hostPath`, a host path below the machine folder `root`, the kernel walking it from that
// folder's descriptor: no link followed anywhere on the way and nothing outside the folder
// reached, whatever another process renames meanwhile.
int OpenBeneath(const std::string& root, const std::string& hostPath, int flags) {
  const char* rest = nullptr;
  if (hostPath == root) rest = ".";
  else if (hostPath.size() > root.size() + 1 && hostPath.compare(0, root.size(), root) == 0 && hostPath[root.size()] == '/')
    rest = hostPath.c_str() + root.size() + 1;
  if (rest == nullptr) {
    errno = EXDEV;
    return -1;
  }
  int rootFd = MachineFolderFd(root);
  if (rootFd < 0) return -1;
  struct open_how how {};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0;; ++attempt) {
    long fd = ::syscall(SYS_openat2, rootFd, rest, &how, sizeof how);
    // EAGAIN: a rename elsewhere in the machine raced the walk; the kernel asks for another.
    if (fd >= 0 || errno != EAGAIN || attempt == 8) return static_cast<int>(fd);
  }
}

// The folder of the last path resolved on this thread.
struct FolderMemo {
  std::string root;     // machine root it belongs to
  std::string given;    // normalized Windows path of the folder, as it was given
  std::string windows;  // the same with the case found on disk
  std::string host;
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;          // O_PATH descriptor of the folder, or -1
  unsigned long lease = 0;  // changes whenever `fd` does, never the same in two memos
  int64_t checkedAt = 0;    // when the folder was last seen at its path (CoarseNs)
  uint64_t changes = 0;     // this process's folder changes then

  FolderMemo() = default;
  FolderMemo(const FolderMemo&) = delete;
  FolderMemo& operator=(const FolderMemo&) = delete;
  ~FolderMemo() { Forget(); }
  void Forget() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    lease = NewLease();
    root.clear();
  }
  static unsigned long NewLease() {
    thread_local unsigned long last = 0;
    return ++last;
  }
  void Swap(FolderMemo& o) {
    std::swap(root, o.root);
    std::swap(given, o.given);
    std::swap(windows, o.windows);
    std::swap(host, o.host);
    std::swap(dev, o.dev);
    std::swap(ino, o.ino);
    std::swap(fd, o.fd);
    std::swap(lease, o.lease);
    std::swap(checkedAt, o.checkedAt);
    std::swap(changes, o.changes);
  }
  // Remembers the folder `st` at host path `h` through `d`, a descriptor of it that becomes the
  // memo's (-1: opened here at `h`).
  void Remember(const std::string& r, const std::string& g, const std::string& w, const std::string& h,
                const struct stat& st, int d = -1) {
    Forget();
    if (d < 0) d = OpenBeneath(r, h, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    struct stat now;
    if (d < 0) return;
    if (fstat(d, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(d);
      return;
    }
    root = r;
    given = g;
    checkedAt = CoarseNs();
    changes = g_namespaceChanges.load(std::memory_order_acquire);
    windows = w;
    host = h;
    dev = st.st_dev;
    ino = st.st_ino;
    fd = d;
  }
};
// The folder of the last path resolved on this thread, and the one remembered before it: a run
// of calls that goes back and forth between two folders (a folder's files, then the folder
// itself in its parent) finds both without a walk from the drive.
thread_local FolderMemo t_memo;
thread_local FolderMemo t_previous;

// Whether `memo` is the folder whose normalized Windows path is `folder`, on the machine at `root`.
bool MemoFits(const FolderMemo& memo, const std::string& root, std::string_view folder) {
  return memo.fd >= 0 && memo.given == folder && memo.root == root;
}

// How long a remembered folder is trusted without looking at its path again.
constexpr int64_t kTrustNs = 10000000;

// Whether the remembered folder still stands at its path (its identity into *st).
bool StillStands(FolderMemo& memo, struct stat* st) {
  struct stat held;
  if (lstat(memo.host.c_str(), st) != 0 || !S_ISDIR(st->st_mode) || st->st_dev != memo.dev ||
      st->st_ino != memo.ino || fstat(memo.fd, &held) != 0 || held.st_nlink == 0)
    return false;
  memo.checkedAt = CoarseNs();
  memo.changes = g_namespaceChanges.load(std::memory_order_acquire);
  return true;
}

// Whether a caller that trusts a remembered folder may take `memo` without a look at its path
// (see ResolvePathTrustingFolder).
bool Trusted(const FolderMemo& memo, bool trustFolder) {
  return trustFolder && memo.changes == g_namespaceChanges.load(std::memory_order_acquire) &&
         SurelyWithin(memo.checkedAt, kTrustNs);
}

// Whether `memo` is a folder that holds the folder whose normalized path is `folder`, at any
// depth, on the machine at `root`.
bool HoldsFolder(const FolderMemo& memo, const std::string& root, std::string_view folder) {
  const std::string& g = memo.given;
  if (memo.fd < 0 || g.size() < 3 || folder.size() <= g.size() || folder.compare(0, g.size(), g) != 0) return false;
  return (g.size() == 3 || folder[g.size()] == '\\') && memo.root == root;
}

// How many components the normalized folder path `given` ("X:\A\B") has below its drive.
size_t ComponentCount(const std::string& given, unsigned codepage) {
  if (given.size() <= 3) return 0;
  size_t separators = 0;
  for (size_t i = 3; i < given.size(); ++i) {
    if (IsLeadByte(codepage, static_cast<unsigned char>(given[i])) && i + 1 < given.size()) ++i;
    else if (given[i] == '\\') ++separators;
  }
  return separators + 1;
}

// Where the last component of `path` starts, when `path` is the folder `memo` remembers, as its
// normalized text stands, and then one component that normalizing would leave as it is (no
// separator, no character a name cannot hold, no dot or blank at its end, no double-byte
// character); 0 otherwise. Such a path is its own normalized form.
size_t InRememberedFolder(const FolderMemo& memo, const char* path) {
  const std::string& folder = memo.given;
  if (memo.fd < 0 || folder.size() < 3 || std::strncmp(path, folder.data(), folder.size()) != 0) return 0;
  size_t at = folder.size();
  if (at != 3 && path[at++] != '\\') return 0;  // only a drive's root ends with its separator
  const ByteClasses& classes = Classes();
  unsigned seen = 0, last = 0;
  size_t i = at;
  for (; path[i] != 0; ++i) {
    last = classes.of[static_cast<unsigned char>(path[i])];
    seen |= last;
  }
  if (i == at || i >= MAX_PATH || (last & kEndsBadly) || (seen & (kSeparatorBit | kForbidden | kNeverNormal)))
    return 0;
  if ((seen & kHigh) && DoubleByteNames()) return 0;
  return at;
}

DWORD Resolve(const char* path, ResolvedPath* out, bool trustFolder);

}  // namespace

size_t NextSeparator(const std::string& path, size_t from) {
  const unsigned codepage = NameCodepage();
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsLeadByte(codepage, static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (i >= from && IsSeparator(path[i])) return i;
  }
  return std::string::npos;
}

size_t LastSeparator(const std::string& path) {
  const unsigned codepage = NameCodepage();
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsLeadByte(codepage, static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ++i;
    else if (IsSeparator(path[i])) last = i;
  }
  return last;
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && LastSeparator(path) == path.size() - 1;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string ShortNameOf(const std::string& hostDir, const std::string& name) {
  const MachineConfig* m = CurrentMachine();
  if (!m || !m->shortNames) return "";
  if (IsValidShortName(name)) return "";
  std::vector<std::string> names = ListFolder(hostDir);
  std::vector<std::string> aliases = AliasesOf(names, m->codepage);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return aliases[i];
  // Not in the folder (yet): the alias it would get next to the entries that are there.
  names.push_back(name);
  std::sort(names.begin(), names.end());
  aliases = AliasesOf(names, m->codepage);
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return aliases[i];
  return "";
}

bool IsNormalPath(const char* path, bool checkNames) { return path != nullptr && AlreadyNormal(path, checkNames); }

DWORD NormalizePath(const char* path, std::string* windows, bool checkNames) {
  if (path != nullptr && AlreadyNormal(path, checkNames)) {
    *windows = path;
    return 0;
  }
  Normal n;
  if (DWORD e = Normalize(path, &n, checkNames)) return e;
  *windows = JoinWindows(n.drive, n.parts, n.parts.size());
  if (n.trailingSeparator) *windows += "\\";
  if (windows->size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  return 0;
}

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
  out->dev = out->parentDev = 0;
  out->ino = out->parentIno = 0;
  out->parentFd = -1;
  out->parentLease = 0;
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
  if (lstat(driveHost.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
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
    UniqueFd walked;     // the folder walked to, when it was opened through its parent
    int walkFd = -1;     // a descriptor of the folder walked to so far, or -1
    if (from != nullptr) {
      walkedHost = from->host;
      walkedWindows = from->windows;
      if (walkedWindows.size() == 3) walkedWindows.pop_back();  // a drive's root: "X:", as below
      walkFd = from->fd;
      i = ComponentCount(from->given, m->codepage);
    } else {
      walkedHost = m->root + "/drive_" + Fold(n.drive);
      if (lstat(walkedHost.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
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
        walked.Reset(::openat(walkFd, f.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
  if (f.exists) {
    out->mode = f.st.st_mode;
    out->dev = f.st.st_dev;
    out->ino = f.st.st_ino;
  }
  return 0;
}

}  // namespace

void NoteNamespaceChange() { g_namespaceChanges.fetch_add(1, std::memory_order_acq_rel); }

int LentParentFd(const ResolvedPath& r) {
  if (r.parentFd < 0 || r.parentFd != t_memo.fd || r.parentLease != t_memo.lease) return -1;
  return r.parentFd;
}

int OpenParentFolder(const ResolvedPath& r) {
  const MachineConfig* m = CurrentMachine();
  if (m == nullptr) {
    errno = ENOENT;
    return -1;
  }
  int fd = OpenBeneath(m->root, r.hostParent, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != r.parentDev || st.st_ino != r.parentIno) {
    ::close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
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
