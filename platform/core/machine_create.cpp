// SPDX-License-Identifier: MIT
// Creating a machine: machine.ini, drive C: with the Windows, System and shell folders, the
// fresh registry and the command interpreter where the platform keeps its own.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/process.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

std::string DefaultBinDir() {
  if (const char* env = std::getenv("TIDALIX_BIN"); env && *env) return env;
  std::string self = HostExecutablePath();
  return self.empty() ? "" : fs::path(self).parent_path().string();
}

}  // namespace

std::string LiteralHostPath(const std::string& root, const std::string& w) {
  std::string host = root + "/drive_" + static_cast<char>(w[0] | 0x20);
  for (size_t i = 2; i < w.size(); ++i) host += w[i] == '\\' ? '/' : w[i];
  if (host.back() == '/') host.pop_back();
  return host;
}

std::vector<ShellFolder> DefaultShellFolders(const MachineConfig& c, const std::string& user) {
  if (c.nt) {
    std::string profile = c.windows + "\\Profiles\\" + user;
    std::string all = c.windows + "\\Profiles\\All Users";
    return {{"Desktop", profile + "\\Desktop"},
            {"Fonts", c.windows + "\\Fonts"},
            {"Start Menu", profile + "\\Start Menu"},
            {"Programs", profile + "\\Start Menu\\Programs"},
            {"Startup", profile + "\\Start Menu\\Programs\\Startup"},
            {"Personal", profile + "\\Personal"},
            {"AppData", profile + "\\Application Data"},
            {"Local AppData", profile + "\\Local Settings\\Application Data"},
            {"Common Desktop", all + "\\Desktop"},
            {"Common Start Menu", all + "\\Start Menu"},
            {"Common Programs", all + "\\Start Menu\\Programs"},
            {"Common Startup", all + "\\Start Menu\\Programs\\Startup"}};
  }
  return {{"Desktop", c.windows + "\\Desktop"},
          {"Fonts", c.windows + "\\FONTS"},
          {"Start Menu", c.windows + "\\Start Menu"},
          {"Programs", c.windows + "\\Start Menu\\Programs"},
          {"Startup", c.windows + "\\Start Menu\\Programs\\StartUp"},
          {"Personal", "C:\\My Documents"},
          {"AppData", c.windows + "\\Application Data"},
          {"Local AppData", c.windows + "\\Local Settings\\Application Data"},
          {"Common Desktop", c.windows + "\\Desktop"},
          {"Common Start Menu", c.windows + "\\Start Menu"},
          {"Common Programs", c.windows + "\\Start Menu\\Programs"},
          {"Common Startup", c.windows + "\\Start Menu\\Programs\\StartUp"}};
}

std::string DefaultTempFolder(const MachineConfig& c, const std::string& user) {
  return c.nt ? c.windows + "\\Profiles\\" + user + "\\Local Settings\\Temp" : c.windows + "\\TEMP";
}

namespace {

// Fills the folder `c.root` with a whole machine.
bool BuildMachine(const MachineConfig& c, const MachineOptions& o, std::string* error) {
  std::error_code ec;
  {
    std::string ini = std::string("[machine]\n") + "platform=" + (o.nt ? "nt" : "95") + "\n" +
                      "codepage=" + std::to_string(o.codepage) + "\n" + "shortnames=" + (o.shortNames ? "yes" : "no") +
                      "\n" + "language=" + o.language + "\n" + "windows=" + c.windows + "\n" + "system=" + c.system +
                      "\n";
    FILE* out = std::fopen((c.root + "/machine.ini").c_str(), "we");
    bool written = out != nullptr && std::fwrite(ini.data(), 1, ini.size(), out) == ini.size();
    if (out != nullptr && std::fclose(out) != 0) written = false;
    if (!written) {
      if (error) *error = "machine.ini: cannot be written";
      return false;
    }
  }
  std::vector<ShellFolder> folders = DefaultShellFolders(c, o.userName);
  std::string temp = DefaultTempFolder(c, o.userName);
  std::vector<std::string> make = {c.windows, c.system, "C:\\Program Files", temp};
  for (const ShellFolder& f : folders) {
    make.push_back(f.path);
    // The user's own programs, where a product installed for one user goes.
    if (std::strcmp(f.valueName, "Local AppData") == 0) make.push_back(f.path + "\\Programs");
  }
  for (const std::string& w : make) {
    fs::create_directories(LiteralHostPath(c.root, w), ec);
    if (ec) {
      if (error) *error = w + ": " + ec.message();
      return false;
    }
  }
  // The system's own programs, from the bin folder when it has them: the command interpreter,
  // and REGSVR32.EXE, which registers self-registering servers in a process of its own.
  std::string bin = o.binDir.empty() ? DefaultBinDir() : o.binDir;
  const std::pair<std::string, std::string> programs[] = {
      {bin + "/cmd",
       o.nt ? LiteralHostPath(c.root, c.system + "\\CMD.EXE") : LiteralHostPath(c.root, c.windows + "\\COMMAND.COM")},
      {bin + "/regsvr", LiteralHostPath(c.root, c.system + "\\REGSVR32.EXE")}};
  for (const auto& [built, target] : programs) {
    if (!fs::exists(built, ec)) continue;
    fs::copy_file(built, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      if (error) *error = target + ": " + ec.message();
      return false;
    }
  }
  return WriteFreshRegistry(c, folders, temp, error);
}

}  // namespace

bool CreateMachine(const std::string& dir, const MachineOptions& o, std::string* error) {
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec) || !fs::is_empty(dir, ec)) {
      if (error) *error = dir + ": already holds files; a machine is created only in a new or empty folder";
      return false;
    }
  }
  // The machine is built in a sibling folder and moved into place only when it is whole, so a
  // failure (a full disk) or a kill never leaves a half-made machine that looks like a machine.
  fs::path target = fs::absolute(dir, ec).lexically_normal();
  if (target.has_relative_path() && target.filename().empty()) target = target.parent_path();
  fs::path parent = target.parent_path();
  fs::create_directories(parent, ec);
  if (ec) {
    if (error) *error = parent.string() + ": " + ec.message();
    return false;
  }
  std::string templ = (parent / ("." + target.filename().string() + ".creating-XXXXXX")).string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!HostMkdtemp(buf.data())) {
    if (error) *error = parent.string() + ": " + std::strerror(errno);
    return false;
  }
  std::string building = buf.data();
  chmod(building.c_str(), 0755);
  MachineConfig c;
  c.root = building;
  c.nt = o.nt;
  c.codepage = o.codepage;
  c.shortNames = o.shortNames;
  c.language = o.language;
  c.windows = o.nt ? "C:\\WINNT" : "C:\\WINDOWS";
  c.system = o.nt ? "C:\\WINNT\\System32" : "C:\\WINDOWS\\SYSTEM";
  std::string why;
  bool ok = BuildMachine(c, o, &why);
  // An empty folder of that name is replaced as a whole by the finished machine.
  if (ok && HostRenameAt(AT_FDCWD, building.c_str(), AT_FDCWD, target.c_str()) != 0) {
    why = target.string() + ": the finished machine cannot be moved into place (" + std::strerror(errno) + ")";
    ok = false;
  }
  if (!ok) {
    fs::remove_all(building, ec);
    if (error) *error = why;
  }
  return ok;
}

}  // namespace platform
