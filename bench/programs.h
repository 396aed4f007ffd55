// SPDX-License-Identifier: MIT
// Benchmark support for jobs that are whole programs: the built programs by name, the disks the
// file benchmarks run on, a process run to its end with a given environment, a fresh machine made
// by `tidalix machine create`, and product trees and manifests of many files.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/testing.h"

extern char** environ;

namespace bench {

// A built program of the build these benchmarks belong to.
inline std::string Program(const std::string& name) { return std::string(TIDALIX_BIN_DIR) + "/" + name; }

// The kind of file system `dir` lies on, by the magic numbers of statfs(2).
inline std::string FileSystemName(const std::string& dir) {
  struct statfs fs;
  if (::statfs(dir.c_str(), &fs) != 0) return "unknown";
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    default: return "fs 0x" + std::to_string(static_cast<unsigned long>(fs.f_type));
  }
}

// A disk the file benchmarks run on: where their temporary folders go, and what it is.
struct Disk {
  std::string base;
  std::string name;
};

// The disk the tests use (their temporary folders lie below /tmp), and a tmpfs.
inline const Disk& DiskOf(int index) {
  static const std::vector<Disk> disks = {{"/tmp", FileSystemName("/tmp")}, {"/dev/shm", FileSystemName("/dev/shm")}};
  return disks.at(static_cast<size_t>(index));
}

// A temporary folder for one benchmark program below `base` (the tests' TempFolder), removed at
// exit.
inline const std::string& Scratch(const std::string& base = "/tmp") {
  static std::map<std::string, std::unique_ptr<platform::testing::TempFolder>> dirs;
  auto& dir = dirs[base];
  if (!dir) dir = std::make_unique<platform::testing::TempFolder>("bench", base);
  return dir->dir();
}

// Runs `argv` (a program by its path, or by its name on the PATH) to its end with the process's
// environment plus `env` ("NAME=VALUE"), standard output and error to /dev/null unless `show`,
// standard output to the file `out` when one is named; gives its exit status, or -1.
inline int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, bool show = false,
               const std::string& out = "") {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& mine : env)
      if (entry.compare(0, entry.find('=') + 1, mine, 0, mine.find('=') + 1) == 0) replaced = true;
    if (!replaced) envText.push_back(entry);
  }
  envText.insert(envText.end(), env.begin(), env.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!show) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {}
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh NT machine at `dir` (an earlier one there is removed first).
inline void FreshMachine(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (Run({Program("tidalix"), "machine", "create", dir}) != 0) {
    std::fprintf(stderr, "bench: cannot create a machine at %s\n", dir.c_str());
    abort();
  }
}

// Writes a host file of `size` bytes.
inline void WriteFile(const std::string& path, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) abort();
  std::string data(size, 'x');
  if (size && ::write(fd, data.data(), size) != static_cast<ssize_t>(size)) abort();
  ::close(fd);
}

// A product tree below `root`: `folders` folders D0, D1, ... of `perFolder` files F0.DAT, ...
// each of `size` bytes (one folder: the files lie in `root` itself), and beside it a manifest
// that installs them below C:\Program Files\NAME. Returns the manifest's host path.
inline std::string MakeProduct(const std::string& root, const std::string& name, int folders, int perFolder,
                               size_t size) {
  std::filesystem::create_directories(root + "/src");
  std::string files;
  for (int f = 0; f < folders; ++f) {
    std::string sub = folders == 1 ? "" : "/D" + std::to_string(f);
    std::string winSub = folders == 1 ? "." : ".\\\\D" + std::to_string(f);
    ::mkdir((root + "/src" + sub).c_str(), 0755);
    for (int i = 0; i < perFolder; ++i) {
      std::string file = "F" + std::to_string(i) + ".DAT";
      WriteFile(root + "/src" + sub + "/" + file, size);
      if (!files.empty()) files += ",\n";
      files +=
          "{\"folder\": \"" + winSub + "\", \"name\": \"" + file + "\", \"source\": \"src" + sub + "/" + file + "\"}";
    }
  }
  std::string manifest = root + "/manifest.json";
  std::ofstream(manifest) << "{\"product\": \"" << name << "\", \"installFolder\": \"{ProgramFiles}\\\\" << name
                          << "\", \"uninstaller\": \"REMOVER.EXE\", \"uninstallKey\": \"" << name
                          << "\",\n \"texts\": {\"caption\": \"" << name << "\", \"confirm\": \"Remove " << name
                          << "?\", \"done\": \"Done.\"},\n \"files\": [\n"
                          << files << "\n]}\n";
  return manifest;
}

}  // namespace bench
