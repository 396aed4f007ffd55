// SPDX-License-Identifier: MIT
// The machine's sandbox on the kernel's Landlock (raw system calls; the C library has no
// wrappers), its capability sets and a seccomp filter (syscall_filter.h). Every Landlock right
// the kernel offers is handled, so whatever a rule does not grant is refused with EACCES: the
// machine folder gets every file-system right but device ioctls, the system folders and the
// starter's folders reading and running, the null devices reading and writing, the terminal the
// program starts on reading, writing and its ioctls, and the transcript file writing. No
// network right is granted anywhere; abstract unix sockets and signals reach only the sandbox.
// A process keeps the last ruleset it made for the next program it starts, as long as the
// rules would come out the same.
#include "platform/core/sandbox.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <linux/securebits.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/syscall_filter.h"

// Rights of later Landlock versions, by their documented values (the build's kernel headers may
// be older than the kernel the programs run on).
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#endif
#ifndef LANDLOCK_ACCESS_NET_CONNECT_TCP
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#endif
#ifndef LANDLOCK_SCOPE_SIGNAL
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

namespace platform {
namespace {

// landlock_ruleset_attr as the kernel takes it since its network rights and scopes; the build's
// header may know only the first field. Passed with its real size: an older kernel takes it as
// long as the fields it does not know are zero.
struct RulesetAttr {
  uint64_t handledAccessFs;
  uint64_t handledAccessNet;
  uint64_t scoped;
};

// The file-system rights up to truncation: what the machine folder is granted (every one a folder
// can take but device ioctls; no device of the host lies in a machine).
constexpr unsigned long long kPlainRights = (LANDLOCK_ACCESS_FS_TRUNCATE << 1) - 1;
constexpr unsigned long long kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                           LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE |
                                           LANDLOCK_ACCESS_FS_IOCTL_DEV;
constexpr unsigned long long kReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr unsigned long long kDeviceRights =
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;
constexpr unsigned long long kTerminalRights = kDeviceRights | LANDLOCK_ACCESS_FS_IOCTL_DEV;

// What the sandbox cannot do without, with the words an error names it by.
struct Needed {
  unsigned long long LandlockRights::*mask;
  unsigned long long bits;
  const char* words;
};
const Needed kNeeded[] = {
    {&LandlockRights::fs, kPlainRights, "every file-system right up to truncation"},
    {&LandlockRights::fs, LANDLOCK_ACCESS_FS_IOCTL_DEV, "device ioctls"},
    {&LandlockRights::net, LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP, "TCP bind and connect"},
    {&LandlockRights::scoped, LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET, "abstract unix sockets"},
    {&LandlockRights::scoped, LANDLOCK_SCOPE_SIGNAL, "signals"},
};

// What a host program needs to run: its loader and libraries, the few files of /etc the C
// library reads (not the rest, which holds secrets such as /etc/shadow), the kernel's views of
// the process (the sanitizers read /proc/self/maps; the kernel keeps other processes' private
// entries from a confined one), and the random devices. Not /dev as a whole: a disk's device
// would give every file of the host.
const char* const kSystemFolders[] = {"/usr",
                                      "/bin",
                                      "/sbin",
                                      "/lib",
                                      "/lib32",
                                      "/lib64",
                                      "/libx32",
                                      "/etc/ld.so.cache",
                                      "/etc/ld.so.preload",
                                      "/etc/localtime",
                                      "/etc/nsswitch.conf",
                                      "/etc/passwd",
                                      "/etc/group",
                                      "/etc/alternatives",
                                      "/proc",
                                      "/sys",
                                      "/dev/urandom",
                                      "/dev/random"};
const char* const kDevices[] = {"/dev/null", "/dev/zero", "/dev/full"};

// Whether the kernel accepts a ruleset that handles `attr`.
bool Accepted(const RulesetAttr& attr) {
  int fd = static_cast<int>(syscall(__NR_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string Reason(int e) {
  if (e == ENOSYS) return "this kernel has no Landlock";
  if (e == EOPNOTSUPP) return "Landlock is turned off in this kernel (see its lsm= boot option)";
  return std::string("Landlock cannot be used (") + std::strerror(e) + ")";
}

// One rule of a ruleset: a path, the rights it is granted (those a file can take, when it is
// not a folder), and whether a path that is not there is left out rather than an error.
struct Grant {
  std::string path;
  unsigned long long rights;
  bool optional;
};

// What a path was when a rule was made for it: the rule is bound to that file, not to its name.
struct Identity {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& st) { return Identity{true, st.st_dev, st.st_ino}; }

// Adds the grant's rule; its file's identity in *seen. A path that is not there is left out
// when optional; otherwise any failure is the errno.
int AddGrant(int ruleset, const Grant& g, unsigned long long handled, Identity* seen) {
  *seen = Identity{};
  int fd = ::open(g.path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return g.optional ? 0 : errno;
  struct stat st;
  int e = 0;
  if (fstat(fd, &st) != 0) {
    e = errno;
  } else {
    *seen = IdentityOf(st);
    landlock_path_beneath_attr rule{};
    rule.allowed_access = g.rights & handled & (S_ISDIR(st.st_mode) ? ~0ULL : kFileRights);
    rule.parent_fd = fd;
    if (syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) e = errno;
  }
  ::close(fd);
  return g.optional ? 0 : e;
}

// The file a path names now, links followed as the rule's open follows them.
Identity CurrentIdentity(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? IdentityOf(st) : Identity{};
}

bool Inside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The transcript a watcher named, outside the machine, made there if missing so that a rule can
// name it: only that one file is granted, never its folder.
void AddTranscript(std::vector<Grant>* grants, const std::string& machineRoot) {
  const char* file = std::getenv("TIDALIX_TRANSCRIPT");
  if (file == nullptr || *file == '\0') return;
  std::string name = file;
  std::string folder = name.find('/') == std::string::npos ? "." : name.substr(0, name.rfind('/') + 1);
  char real[PATH_MAX], root[PATH_MAX];
  if (realpath(folder.c_str(), real) && realpath(machineRoot.c_str(), root) &&
      (std::strcmp(real, root) == 0 || Inside(real, root)))
    return;  // the machine's own rule covers it
  int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ::close(fd);
  // A pipe or a terminal (/dev/stderr) takes no rule and needs none.
  grants->push_back({name, LANDLOCK_ACCESS_FS_WRITE_FILE, true});
}

// The terminal the program starts on: /dev/tty (which opens whatever terminal controls the
// process, only ever its own) and the device of each standard descriptor that is a terminal.
// No other terminal of the user, and not /dev/ptmx: nothing to make a terminal of its own with.
void AddTerminal(std::vector<Grant>* grants) {
  grants->push_back({"/dev/tty", kTerminalRights, true});
  for (int fd = 0; fd <= 2; ++fd) {
    char name[PATH_MAX];
    if (isatty(fd) && ttyname_r(fd, name, sizeof name) == 0) grants->push_back({name, kTerminalRights, true});
  }
}

bool SameGrants(const std::vector<Grant>& a, const std::vector<Grant>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].path != b[i].path || a[i].rights != b[i].rights || a[i].optional != b[i].optional) return false;
  return true;
}

// The last ruleset made, kept for the next start while every rule of it would be made the same:
// the same grants, each path still naming the file its rule was made for. A process that starts
// many programs builds the rules once, and the files they name stay known to the kernel.
struct Kept {
  std::mutex lock;
  std::vector<Grant> grants;
  std::vector<Identity> files;
  unsigned long long handled = 0;
  int fd = -1;
};

Kept& KeptRuleset() {
  static Kept* kept = new Kept;  // outlives every static a start at exit may still use
  return *kept;
}

// Gives up every capability for good: the securebits that would let root regain them at an exec
// (locked), the bounding set, then the ambient, inheritable, permitted and effective sets. The
// first two need CAP_SETPCAP; a process without it has nothing to regain under no_new_privs.
int DropCapabilities() {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return errno;
  if (data[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) {
    int bits = prctl(PR_GET_SECUREBITS, 0, 0, 0, 0);
    if (bits < 0) return errno;
    bits |= SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP | SECBIT_NO_SETUID_FIXUP_LOCKED |
            SECBIT_KEEP_CAPS_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE | SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED;
    if (prctl(PR_SET_SECUREBITS, static_cast<unsigned long>(bits), 0, 0, 0) != 0) return errno;
    for (unsigned long cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap)
      if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return errno;
  }
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return errno;
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, none) != 0) return errno;
  return 0;
}

bool Named(const char* entry, const char* name) {
  size_t n = std::strlen(name);
  return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

}  // namespace

LandlockRights OfferedRights() {
  static const LandlockRights offered = [] {
    LandlockRights r;
    for (int bit = 0; bit < 64; ++bit) {
      uint64_t b = 1ULL << bit;
      if (Accepted(RulesetAttr{b, 0, 0})) r.fs |= b;
      if (Accepted(RulesetAttr{0, b, 0})) r.net |= b;
      if (Accepted(RulesetAttr{0, 0, b})) r.scoped |= b;
    }
    return r;
  }();
  return offered;
}

std::string MissingRights(const LandlockRights& offered) {
  std::string words;
  size_t count = 0, last = 0;
  for (const Needed& n : kNeeded) {
    if ((offered.*n.mask & n.bits) == n.bits) continue;
    last = words.size();
    words += std::string(count++ ? ", " : "") + n.words;
  }
  if (count > 1) words.replace(last, 2, " and ");
  return words;
}

std::vector<std::string> MachineEnvironment(char* const* from) {
  static const char* const kKept[] = {"TIDALIX_MACHINE",    "TIDALIX_CWD",       "COMSPEC",      "TIDALIX_ANSWERS",
                                      "TIDALIX_TRANSCRIPT", kUnconfinedVariable, "TERM",         "ASAN_OPTIONS",
                                      "UBSAN_OPTIONS",      "LSAN_OPTIONS",      "MSAN_OPTIONS", "TSAN_OPTIONS",
                                      "HWASAN_OPTIONS"};
  std::vector<std::string> env;
  for (char* const* e = from; e != nullptr && *e != nullptr; ++e)
    for (const char* name : kKept)
      if (Named(*e, name)) env.emplace_back(*e);
  env.emplace_back("PATH=/usr/bin:/bin");
  return env;
}

int PrepareSandbox(const std::vector<std::string>& readable, std::string* why) {
  const MachineConfig* m = CurrentMachine();
  if (m == nullptr) {
    *why = "no machine";
    return -1;
  }
  if (HostCallFails(HC_SANDBOX)) {
    *why = Reason(errno);
    return -1;
  }
  long abi = syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 0) {
    *why = Reason(errno);
    return -1;
  }
  LandlockRights offered = OfferedRights();
  if (std::string missing = MissingRights(offered); !missing.empty()) {
    *why = "this kernel's Landlock (version " + std::to_string(abi) + ") cannot confine " + missing;
    return -1;
  }
  if (!SyscallFilterAvailable(why)) return -1;
  const unsigned long long fs = offered.fs;
  std::vector<Grant> grants = {{m->root, kPlainRights, false}};
  for (const char* folder : kSystemFolders) grants.push_back({folder, kReadRights, true});
  for (const std::string& folder : readable) grants.push_back({folder, kReadRights, true});
  for (const char* device : kDevices) grants.push_back({device, kDeviceRights, true});
  AddTerminal(&grants);
  AddTranscript(&grants, m->root);

  Kept& kept = KeptRuleset();
  std::lock_guard<std::mutex> lock(kept.lock);
  if (kept.fd >= 0 && kept.handled == fs && SameGrants(kept.grants, grants)) {
    bool same = true;
    for (size_t i = 0; same && i < grants.size(); ++i) same = CurrentIdentity(grants[i].path) == kept.files[i];
    if (same) {
      int copy = fcntl(kept.fd, F_DUPFD_CLOEXEC, 0);
      if (copy >= 0) return copy;
    }
  }

  RulesetAttr attr{offered.fs, offered.net, offered.scoped};
  int ruleset = static_cast<int>(syscall(__NR_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) {
    *why = Reason(errno);
    return -1;
  }
  std::vector<Identity> files(grants.size());
  for (size_t i = 0; i < grants.size(); ++i) {
    if (int e = AddGrant(ruleset, grants[i], fs, &files[i])) {
      ::close(ruleset);
      *why = "the machine folder " + m->root + " cannot be made the sandbox (" + std::strerror(e) + ")";
      return -1;
    }
  }
  // Kept as a copy: the caller closes what it is given.
  int copy = fcntl(ruleset, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0) {
    if (kept.fd >= 0) ::close(kept.fd);
    kept.fd = copy;
    kept.grants = std::move(grants);
    kept.files = std::move(files);
    kept.handled = fs;
  }
  return ruleset;
}

int EnterSandbox(int rulesetFd) {
  int e = 0;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) e = errno;
  else if (int c = DropCapabilities()) e = c;
  else if (syscall(__NR_landlock_restrict_self, rulesetFd, 0) != 0) e = errno;
  else e = EnterSyscallFilter();
  ::close(rulesetFd);
  return e;
}

bool UnconfinedAllowed() {
  const char* v = std::getenv(kUnconfinedVariable);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace platform
