// SPDX-License-Identifier: MIT
// The machine's restart (see reboot.h).
#include "platform/core/reboot.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/core/inuse.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/sandbox.h"
#include "windows.h"

namespace platform {
namespace {

constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingValue = "PendingFileRenameOperations";

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// "\??\C:\X" names C:\X; "!\??\C:\X" as a destination also allows replacing it.
std::string StripPrefix(std::string s, bool* replace = nullptr) {
  if (replace) *replace = false;
  if (!s.empty() && s[0] == '!') {
    s.erase(0, 1);
    if (replace) *replace = true;
  }
  if (s.compare(0, 4, "\\??\\") == 0) s.erase(0, 4);
  return s;
}

// Why an entry could not be acted on, in the report's words: a path that meets a link or leaves
// the machine on the way reads as not found, as it does to the resolver.
std::string Reason(int e) {
  if (e == ENOENT || e == ELOOP || e == EXDEV || e == ENOTDIR) return "not found";
  return std::strerror(e);
}

// Every operation below acts through the folder that holds its entry, opened beneath the machine
// (OpenParentFolder), by the entry's name, never by a host path: a folder another process swaps
// for a link between the look and the act leads nowhere outside the machine.
bool Delete(const std::string& path, std::string* report) {
  ResolvedPath r;
  DWORD e = ResolvePath(path.c_str(), &r);
  if (e != 0 || !r.exists) {
    *report += "could not delete " + path + ": not found\n";
    return false;
  }
  if (r.isRoot) {
    *report += "could not delete " + path + ": a drive's root\n";
    return false;
  }
  int dir = OpenParentFolder(r);
  struct stat st;
  // What the entry is now, in the folder found: a folder is removed, anything else unlinked.
  int rc = dir < 0 ? -1 : HostFStatAt(dir, r.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  if (rc == 0) rc = S_ISDIR(st.st_mode) ? HostRmdirAt(dir, r.leaf.c_str()) : HostUnlinkAt(dir, r.leaf.c_str());
  int err = errno;
  if (dir >= 0) ::close(dir);
  if (rc != 0) {
    *report += "could not delete " + path + ": " + Reason(err) + "\n";
    return false;
  }
  *report += "deleted " + r.windows + "\n";
  return true;
}

// Renames `src`'s entry to `dst`'s (both resolved), through the folders that hold them.
int RenameEntry(const ResolvedPath& src, const ResolvedPath& dst, bool replace) {
  int from = OpenParentFolder(src);
  if (from < 0) return errno;
  int to = OpenParentFolder(dst);
  if (to < 0) {
    int err = errno;
    ::close(from);
    return err;
  }
  int rc = HostRenameAt(from, src.leaf.c_str(), to, dst.leaf.c_str(), replace ? 0 : RENAME_NOREPLACE);
  int err = rc == 0 ? 0 : errno;
  ::close(from);
  ::close(to);
  return err;
}

bool Rename(const std::string& from, const std::string& to, bool replace, std::string* report) {
  ResolvedPath src, dst;
  if (ResolvePath(from.c_str(), &src) != 0 || !src.exists) {
    *report += "could not rename " + from + ": not found\n";
    return false;
  }
  if (ResolvePath(to.c_str(), &dst) != 0 || dst.isRoot) {
    *report += "could not rename " + from + " to " + to + ": no such folder\n";
    return false;
  }
  if (dst.exists && !replace) {
    *report += "could not rename " + from + " to " + to + ": the destination exists\n";
    return false;
  }
  if (int e = RenameEntry(src, dst, replace)) {
    *report += "could not rename " + from + " to " + to + ": " +
               (e == EEXIST ? std::string("the destination exists") : Reason(e)) + "\n";
    return false;
  }
  *report += "renamed " + src.windows + " to " + dst.windows + "\n";
  return true;
}

// The whole of the file `r` names, read through the folder that holds it; never through a link.
bool ReadWholeFile(const ResolvedPath& r, std::string* text) {
  int dir = OpenParentFolder(r);
  if (dir < 0) return false;
  int fd = HostOpenAt(dir, r.leaf.c_str(), O_RDONLY | O_NOFOLLOW);
  ::close(dir);
  if (fd < 0) return false;
  char buf[4096];
  ssize_t n;
  while ((n = HostRead(fd, buf, sizeof buf)) > 0) text->append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

bool RestartNt(std::string* report, std::string* error) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return true;  // no Session Manager key: nothing pending
  if (rc != ERROR_SUCCESS) {
    if (error) *error = std::string("the Session Manager key cannot be opened (error ") + std::to_string(rc) + ")";
    return false;
  }
  DWORD type = 0, size = 0;
  rc = RegQueryValueExA(key, kPendingValue, nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) {
    RegCloseKey(key);
    return true;
  }
  std::vector<BYTE> data(size + 2, 0);
  if (rc == ERROR_SUCCESS) rc = RegQueryValueExA(key, kPendingValue, nullptr, &type, data.data(), &size);
  if (rc != ERROR_SUCCESS) {
    RegCloseKey(key);
    if (error) *error = "PendingFileRenameOperations cannot be read (error " + std::to_string(rc) + ")";
    return false;
  }
  std::string_view value(reinterpret_cast<const char*>(data.data()), size);
  for (const auto& [from, to] : ReadPendingOperations(value)) {
    bool replace = false;
    std::string source = StripPrefix(from);
    std::string target = StripPrefix(to, &replace);
    if (target.empty()) Delete(source, report);
    else Rename(source, target, replace, report);
  }
  rc = RegDeleteValueA(key, kPendingValue);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    if (error) *error = "PendingFileRenameOperations cannot be removed (error " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

bool Restart95(const MachineConfig& m, std::string* report, std::string* error) {
  std::string ini = m.windows + "\\WININIT.INI";
  ResolvedPath r;
  if (ResolvePath(ini.c_str(), &r) != 0 || !r.exists) return true;  // nothing left to do
  std::string text;
  if (r.isDirectory || r.isLink || !ReadWholeFile(r, &text)) {
    if (error) *error = ini + ": cannot be read";
    return false;
  }
  for (const auto& [left, right] : ReadRenameSection(text)) {
    if (EqualNoCase(left, "NUL")) Delete(right, report);
    else Rename(right, left, true, report);
  }
  ResolvedPath bak;
  std::string bakPath = m.windows + "\\WININIT.BAK";
  if (ResolvePath(bakPath.c_str(), &bak) != 0 || bak.isRoot || RenameEntry(r, bak, true) != 0) {
    if (error) *error = ini + ": cannot become WININIT.BAK";
    return false;
  }
  *report += "renamed " + r.windows + " to " + m.windows + "\\WININIT.BAK\n";
  return true;
}

// The restart in this process: the file operations, then the fonts.
bool RestartHere(const MachineConfig& m, std::string* report, std::string* error) {
  bool ok = m.nt ? RestartNt(report, error) : Restart95(m, report, error);
  ReloadFontsAtRestart();
  return ok;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = HostWrite(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The restart in a forked child that enters the sandbox `rules` first. The child sends back
// whether it succeeded, the report's length, the report and the error (each registry call is
// committed before it returns, so each side sees what the other wrote).
bool RestartConfined(const MachineConfig& m, int rules, std::string* report, std::string* error) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(rules);
    *error = std::string("the restart cannot start (") + std::strerror(errno) + ")";
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    if (EnterSandbox(rules) != 0) _exit(126);
    std::string childReport, childError;
    bool ok = RestartHere(m, &childReport, &childError);
    uint64_t length = childReport.size();
    char head[1 + sizeof length];
    head[0] = ok ? '1' : '0';
    std::memcpy(head + 1, &length, sizeof length);
    bool sent = WriteAll(out[1], head, sizeof head) && WriteAll(out[1], childReport.data(), childReport.size()) &&
                WriteAll(out[1], childError.data(), childError.size());
    _exit(sent ? 0 : 1);
  }
  int forkError = errno;
  close(rules);
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    *error = std::string("the restart cannot start (") + std::strerror(forkError) + ")";
    return false;
  }
  std::string got;
  char buf[4096];
  for (;;) {
    ssize_t n = HostRead(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  uint64_t length = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.size() < 1 + sizeof length) {
    *error = WIFEXITED(status) && WEXITSTATUS(status) == 126 ? "the restart cannot be confined to the machine"
                                                             : "the restart ended before it was done";
    return false;
  }
  std::memcpy(&length, got.data() + 1, sizeof length);
  if (length > got.size() - 1 - sizeof length) {
    *error = "the restart ended before it was done";
    return false;
  }
  report->append(got, 1 + sizeof length, length);
  if (got[0] != '1') *error = got.substr(1 + sizeof length + length);
  return got[0] == '1';
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ReadRenameSection(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> entries;
  bool inRename = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string line = Trim(text.substr(start, end - start));
    if (!line.empty() && line[0] == '[') {
      size_t close = line.find(']');
      inRename = close != std::string::npos && EqualNoCase(Trim(std::string_view(line).substr(1, close - 1)), "Rename");
    } else if (inRename && !line.empty() && line[0] != ';') {
      size_t eq = line.find('=');
      if (eq != std::string::npos) {
        std::string left = Trim(std::string_view(line).substr(0, eq));
        std::string right = Trim(std::string_view(line).substr(eq + 1));
        if (!left.empty() && !right.empty()) entries.emplace_back(left, right);
      }
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return entries;
}

std::vector<std::pair<std::string, std::string>> ReadPendingOperations(std::string_view data) {
  std::vector<std::string> strings;
  size_t start = 0;
  while (start < data.size()) {
    size_t nul = data.find('\0', start);
    if (nul == std::string_view::npos) nul = data.size();
    strings.emplace_back(data.substr(start, nul - start));
    start = nul + 1;
  }
  // The list ends in an extra NUL; an empty string it leaves over an even count is that end.
  if (strings.size() % 2 == 1 && strings.back().empty()) strings.pop_back();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i + 1 < strings.size(); i += 2) pairs.emplace_back(strings[i], strings[i + 1]);
  return pairs;
}

bool RebootMachine(std::string* report, std::string* error) {
  const MachineConfig* m = CurrentMachine();
  if (!m) {
    if (error) *error = "no machine";
    return false;
  }
  std::string ignored, why;
  if (!report) report = &ignored;
  if (!error) error = &why;
  // Where the kernel can confine, the restart runs in a child confined to the machine as its
  // programs are, a second wall besides acting through descriptors; where it cannot, here.
  int rules = PrepareSandbox({}, &why);
  if (rules < 0) return RestartHere(*m, report, error);
  return RestartConfined(*m, rules, report, error);
}

}  // namespace platform
