// Finding the machine of the running process and reading its machine.ini.
#include "platform/core/machine.h"
#include "platform/core/hostcalls.h"
#include "platform/core/process.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <atomic>
#include <mutex>
#include <sstream>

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

bool ReadMachineIni(const std::string& dir, MachineConfig* out, std::string* error) {
  std::ifstream in(dir + "/machine.ini");
  if (!in) {
    if (error) *error = dir + ": no machine.ini";
    return false;
  }
  MachineConfig c;
  c.root = Absolute(dir);
  bool inMachine = false;
  bool sawPlatform = false;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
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
    if (eq == std::string::npos) {
      if (error) *error = dir + "/machine.ini:" + std::to_string(number) + ": not a key=value line";
      return false;
    }
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (key == "platform") {
      if (value != "nt" && value != "95") {
        if (error) *error = dir + "/machine.ini: platform must be nt or 95";
        return false;
      }
      c.nt = value == "nt";
      sawPlatform = true;
    } else if (key == "codepage") {
      c.codepage = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "shortnames") {
      c.shortNames = value == "yes";
    } else if (key == "language") {
      // A language the platform has no texts in draws them in English, as a Windows without
      // that language pack would.
      c.language = value;
      bool known = false;
      for (const std::string& l : MachineLanguages()) known = known || l == value;
      if (!known) c.language = "en";
    } else if (key == "windows") {
      c.windows = value;
    } else if (key == "system") {
      c.system = value;
    }
  }
  if (!sawPlatform) {
    if (error) *error = dir + "/machine.ini: no platform";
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
