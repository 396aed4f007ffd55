// The machine's sandbox on the kernel's Landlock (raw system calls; the C library has no
// wrappers). Every file-system right the kernel knows is handled, so whatever a rule does not
// grant is refused with EACCES: the machine folder gets every right, the system folders and the
// starter's folders reading and running, the terminal and null devices reading and writing, and
// the transcript file writing.
#include "platform/core/sandbox.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"

// Rights of later Landlock versions, by their documented values (the build's kernel headers may
// be older than the kernel the programs run on).
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace platform {
namespace {

constexpr unsigned long long kFileRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;
constexpr unsigned long long kReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr unsigned long long kDeviceRights =
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE | LANDLOCK_ACCESS_FS_READ_DIR;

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
const char* const kDevices[] = {"/dev/null", "/dev/zero", "/dev/full", "/dev/tty", "/dev/pts"};

// The rights of Landlock's ABI `abi`: version 1 lacks REFER, versions before 3 lack TRUNCATE.
unsigned long long HandledRights(long abi) {
  unsigned long long all = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // EXECUTE .. MAKE_SYM
  if (abi >= 2) all |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) all |= LANDLOCK_ACCESS_FS_TRUNCATE;
  return all;
}

std::string Reason(int e) {
  if (e == ENOSYS) return "this kernel has no Landlock";
  if (e == EOPNOTSUPP) return "Landlock is turned off in this kernel (see its lsm= boot option)";
  return std::string("Landlock cannot be used (") + std::strerror(e) + ")";
}

// Adds `path` with `rights` (those a file can take, when it is not a folder). A path that is not
// there is left out when `optional`; otherwise any failure is the errno.
int AddPath(int ruleset, const std::string& path, unsigned long long rights, unsigned long long handled, bool optional) {
  int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return optional ? 0 : errno;
  struct stat st;
  int e = 0;
  if (fstat(fd, &st) != 0) {
    e = errno;
  } else {
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights & handled & (S_ISDIR(st.st_mode) ? ~0ULL : kFileRights);
    rule.parent_fd = fd;
    if (syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) e = errno;
  }
  ::close(fd);
  return optional ? 0 : e;
}

bool Inside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The transcript a watcher named, outside the machine, made there if missing so that a rule can
// name it: only that one file is granted, never its folder.
void AddTranscript(int ruleset, const std::string& machineRoot, unsigned long long handled) {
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
  AddPath(ruleset, name, LANDLOCK_ACCESS_FS_WRITE_FILE, handled, true);
}

}  // namespace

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
  landlock_ruleset_attr attr{};
  attr.handled_access_fs = HandledRights(abi);
  int ruleset = static_cast<int>(syscall(__NR_landlock_create_ruleset, &attr, sizeof attr, 0));
  if (ruleset < 0) {
    *why = Reason(errno);
    return -1;
  }
  if (int e = AddPath(ruleset, m->root, ~0ULL, attr.handled_access_fs, false)) {
    ::close(ruleset);
    *why = "the machine folder " + m->root + " cannot be made the sandbox (" + std::strerror(e) + ")";
    return -1;
  }
  for (const char* folder : kSystemFolders) AddPath(ruleset, folder, kReadRights, attr.handled_access_fs, true);
  for (const std::string& folder : readable) AddPath(ruleset, folder, kReadRights, attr.handled_access_fs, true);
  for (const char* device : kDevices) AddPath(ruleset, device, kDeviceRights, attr.handled_access_fs, true);
  AddTranscript(ruleset, m->root, attr.handled_access_fs);
  return ruleset;
}

int EnterSandbox(int rulesetFd) {
  int e = 0;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) e = errno;
  else if (syscall(__NR_landlock_restrict_self, rulesetFd, 0) != 0) e = errno;
  ::close(rulesetFd);
  return e;
}

bool UnconfinedAllowed() {
  const char* v = std::getenv(kUnconfinedVariable);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace platform
