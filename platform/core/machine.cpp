// SPDX-License-Identifier: MIT
// Finding the machine of the running process and reading its machine.ini.
#include "platform/core/machine.h"
#include "platform/core/hostcalls.h"
#include "platform/core/process.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
bool g_looked = false;
bool g_have = false;
MachineConfig g_machine;
// The answer once the machine was looked for, read without the lock (the platform asks for it
// several times per call): null until then and after ForgetMachine.
std::atomic<const MachineConfig*> g_answer{nullptr};

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Absolute(const std::string& dir) {
  char buf[PATH_MAX];
  if (realpath(dir.c_str(), buf) == nullptr) return "";
  return buf;
}

}  // namespace

std::atomic<uint64_t> machine_internal::g_generation{1};
using machine_internal::g_generation;

const std::vector<std::string>& MachineLanguages() {
  static const std::vector<std::string> languages = {"en", "de", "fr", "es", "tr", "ja"};
  return languages;
}

namespace {

// The ANSI code pages a machine may have.
bool AllowedCodepage(unsigned cp) {
  return (cp >= 1250 && cp <= 1258) || cp == 874 || cp == 932 || cp == 936 || cp == 949 || cp == 950;
}

// A language tag: two or three lower-case letters, and a region after a hyphen ("pt-br").
bool LanguageTag(const std::string& v) {
  size_t i = 0;
  while (i < v.size() && v[i] >= 'a' && v[i] <= 'z') ++i;
  if (i < 2 || i > 3) return false;
  if (i == v.size()) return true;
  if (v[i] != '-' || v.size() - i - 1 < 2 || v.size() - i - 1 > 8) return false;
  for (++i; i < v.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(v[i]))) return false;
  return true;
}

// A Windows folder of the machine: a drive letter whose drive folder exists, then components
// separated by single backslashes, none of them "." or "..", none holding a character Windows
// forbids in a name.
bool MachineFolder(const std::string& root, const std::string& v) {
  if (v.size() < 3 || !std::isalpha(static_cast<unsigned char>(v[0])) || v[1] != ':' || v[2] != '\\') return false;
  struct stat st;
  std::string drive = root + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(v[0])));
  if (lstat(drive.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::string part;
  for (size_t i = 3; i <= v.size(); ++i) {
    char c = i < v.size() ? v[i] : '\\';
    if (c == '\\') {
      if (part.empty() ? i < v.size() : part == "." || part == "..") return false;
      part.clear();
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/|?*", c) != nullptr) return false;
    part += c;
  }
  return true;
}

// Reads the whole of a machine.ini that is a regular file; a FIFO, a folder or a link in its
// place is refused without waiting on it.
bool ReadIniFile(const std::string& file, std::string* text, std::string* error) {
  int fd = HostOpenAt(AT_FDCWD, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (error)
      *error = errno == ENOENT  ? file.substr(0, file.rfind('/')) + ": no machine.ini"
               : errno == ELOOP ? file + ": is not a regular file (a link); put the machine's own machine.ini there"
                                : file + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st;
  if (HostFStat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    if (error) *error = file + ": cannot be read (" + std::strerror(e) + ")";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (error) *error = file + ": is not a regular file; put the machine's own machine.ini there";
    return false;
  }
  char buffer[4096];
  ssize_t n;
  while ((n = HostRead(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
  int readErrno = errno;
  close(fd);
  if (n < 0) {
    if (error) *error = file + ": cannot be read (" + std::strerror(readErrno) + ")";
    return false;
  }
  return true;
}

}  // namespace

bool ReadMachineIni(const std::string& dir, MachineConfig* out, std::string* error) {
  std::string file = dir + "/machine.ini";
  std::string text;
  if (!ReadIniFile(file, &text, error)) return false;
  MachineConfig c;
  c.root = Absolute(dir);
  bool inMachine = false;
  bool sawPlatform = false;
  // The lines are cut out of the text by hand: a string stream would set up the C++ locales,
  // which nothing else of a program's start needs, and which cost a cold start a good part of
  // the executable read from disk.
  std::string line;
  int number = 0;
  size_t next = 0;
  // A line that breaks the rules: the file, the line, what it may hold.
  auto bad = [&](const std::string& what) {
    if (error)
      *error = file + ":" + std::to_string(number) + ": " + what +
               " (correct the line, or make the machine again with `tidalix machine create`)";
    return false;
  };
  while (next < text.size()) {
    size_t end = text.find('\n', next);
    line = text.substr(next, end == std::string::npos ? std::string::npos : end - next);
    next = end == std::string::npos ? text.size() : end + 1;
    ++number;
    size_t semi = line.find(';');
    if (semi != std::string::npos) line.erase(semi);
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      inMachine = line == "[machine]";
      continue;
    }
    if (!inMachine) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return bad("not a key=value line");
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (key == "platform") {
      if (value != "nt" && value != "95") return bad("platform=" + value + ": platform must be nt or 95");
      c.nt = value == "nt";
      sawPlatform = true;
    } else if (key == "codepage") {
      bool digits = !value.empty() && value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos;
      unsigned cp = digits ? static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10)) : 0;
      if (!AllowedCodepage(cp))
        return bad("codepage=" + value + ": the code page must be one of 1250-1258, 874, 932, 936, 949, 950");
      c.codepage = cp;
    } else if (key == "shortnames") {
      if (value != "yes" && value != "no") return bad("shortnames=" + value + ": shortnames must be yes or no");
      c.shortNames = value == "yes";
    } else if (key == "language") {
      if (!LanguageTag(value))
        return bad("language=" + value + ": the language must be a language tag such as en or de");
      // A language the platform has no texts in draws them in English, as a Windows without
      // that language pack would.
      c.language = value;
      bool known = false;
      for (const std::string& l : MachineLanguages()) known = known || l == value;
      if (!known) c.language = "en";
    } else if (key == "windows" || key == "system") {
      if (c.root.empty() || !MachineFolder(c.root, value))
        return bad(key + "=" + value + ": the " + (key == "windows" ? "Windows" : "System") +
                   " folder must be an absolute path on one of the machine's drives (C:\\...), without . or ..");
      (key == "windows" ? c.windows : c.system) = value;
    }
  }
  if (!sawPlatform) {
    if (error) *error = file + ": no platform";
    return false;
  }
  if (c.windows.empty()) c.windows = c.nt ? "C:\\WINNT" : "C:\\WINDOWS";
  if (c.system.empty()) c.system = c.nt ? "C:\\WINNT\\System32" : "C:\\WINDOWS\\SYSTEM";
  *out = c;
  return true;
}

std::string FindMachineAbove(const std::string& hostPath) {
  std::string dir = hostPath;
  while (true) {
    size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos) return "";
    dir.erase(slash);
    std::string probe = (dir.empty() ? std::string("") : dir) + "/machine.ini";
    struct stat st;
    if (HostLstat(probe.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return dir.empty() ? "/" : dir;
    if (dir.empty()) return "";
  }
}

const MachineConfig* CurrentMachine() {
  if (const MachineConfig* known = g_answer.load(std::memory_order_acquire)) return known;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_looked) {
    g_looked = true;
    std::string dir;
    if (const char* env = std::getenv("TIDALIX_MACHINE"); env && *env) {
      dir = env;
    } else {
      dir = FindMachineAbove(HostExecutablePath());
    }
    if (!dir.empty()) g_have = ReadMachineIni(dir, &g_machine, nullptr);
  }
  if (g_have) g_answer.store(&g_machine, std::memory_order_release);
  return g_have ? &g_machine : nullptr;
}

std::string WhyNoMachine() {
  std::string error;
  MachineConfig c;
  if (const char* env = std::getenv("TIDALIX_MACHINE"); env && *env) {
    if (ReadMachineIni(env, &c, &error)) return "";
    return "not inside a machine (TIDALIX_MACHINE names no machine: " + error + ")";
  }
  std::string dir = FindMachineAbove(HostExecutablePath());
  if (dir.empty()) return "not inside a machine (no machine.ini above it and TIDALIX_MACHINE unset)";
  if (ReadMachineIni(dir, &c, &error)) return "";
  return "not inside a machine (" + error + ")";
}

bool UseMachine(const std::string& dir, std::string* error) {
  MachineConfig c;
  if (!ReadMachineIni(dir, &c, error)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answer.store(nullptr, std::memory_order_release);
  g_machine = c;
  g_have = true;
  g_looked = true;
  g_answer.store(&g_machine, std::memory_order_release);
  g_generation.fetch_add(1, std::memory_order_acq_rel);  // once the new machine is in place
  return true;
}

void ForgetMachine() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answer.store(nullptr, std::memory_order_release);
  g_looked = false;
  g_have = false;
  g_machine = MachineConfig{};
  g_generation.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace platform
