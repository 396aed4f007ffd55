// SPDX-License-Identifier: MIT
// Helpers of the end-to-end tests: the tidalix command and packed uninstallers run as processes
// of fresh machines, and snapshots of a machine (its file tree and its registry export) to
// compare before and after.
#pragma once

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/testing.h"

namespace e2e {
namespace fs = std::filesystem;
using platform::testing::RunResult;

inline std::string Bin(const std::string& name) { return platform::testing::BinDir() + "/" + name; }
inline std::string Samples() {
  std::string source = platform::testing::SourceDir();
#ifdef TIDALIX_SOURCE_TREE
  if (source.empty()) source = TIDALIX_SOURCE_TREE;
#endif
  return source + "/samples";
}

// Folder of the 32-bit Windows build (`make windows`): TIDALIX_WIN32_BIN when set, else
// build-win32/bin of the source tree; `build` names another build folder (build-win64).
inline std::string Win32Bin(const std::string& name, const char* build = "build-win32") {
  const char* dir = std::string(build) == "build-win32" ? std::getenv("TIDALIX_WIN32_BIN") : nullptr;
  std::string source = platform::testing::SourceDir();
#ifdef TIDALIX_SOURCE_TREE
  if (source.empty()) source = TIDALIX_SOURCE_TREE;
#endif
  return (dir != nullptr && *dir != '\0' ? std::string(dir) : source + "/" + build + "/bin") + "/" + name;
}

// A program of the host by its name, found on PATH as a shell finds it; "" when it is not there.
inline std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path != nullptr ? path : "/usr/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

// Runs tidalix with the given arguments, with no scripted screen unless `env` sets one.
inline RunResult Tidalix(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                         const std::string& input = "") {
  std::vector<std::string> argv = {Bin("tidalix")};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!env.count("TIDALIX_MACHINE")) env["TIDALIX_MACHINE"] = "\x01unset";
  return platform::testing::Run(argv, env, input);
}

inline std::string Describe(const RunResult& r) {
  return "status " + std::to_string(r.status) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

// Every folder and file of the machine's drives: relative path -> "dir", or "file <size>
// <read-only?> <content>" (contents are small in these tests).
inline std::map<std::string, std::string> Tree(const std::string& machineRoot) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (const auto& drive : fs::directory_iterator(machineRoot, ec)) {
    std::string name = drive.path().filename().string();
    if (name.rfind("drive_", 0) != 0) continue;
    tree[name] = "dir";
    for (auto it = fs::recursive_directory_iterator(drive.path(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::string rel = fs::relative(it->path(), machineRoot, ec).string();
      struct stat st;
      if (lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        tree[rel] = "dir";
        continue;
      }
      // Only a small file's content is compared, so only a small file is read.
      std::string content = "(large)";
      if (st.st_size < 512) {
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        content = ss.str();
      }
      tree[rel] = "file " + std::to_string(st.st_size) + ((st.st_mode & S_IWUSR) ? " rw " : " ro ") + content;
    }
  }
  return tree;
}

// What differs between two trees, one line per path: "+ path", "- path" or "~ path".
inline std::vector<std::string> TreeDiff(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after) {
  std::vector<std::string> diff;
  for (const auto& [path, what] : before) {
    auto it = after.find(path);
    if (it == after.end()) diff.push_back("- " + path);
    else if (it->second != what) diff.push_back("~ " + path);
  }
  for (const auto& [path, what] : after)
    if (!before.count(path)) diff.push_back("+ " + path);
  return diff;
}

// The machine's whole registry as `tidalix reg export` gives it.
inline std::string Export(const std::string& machineRoot, const std::string& key = "") {
  std::vector<std::string> args = {"reg", "export", machineRoot};
  if (!key.empty()) args.push_back(key);
  return Tidalix(args).out;
}

// Lines of a registry export that only one side has, "+ line" / "- line" with the key they are in.
inline std::vector<std::string> ExportDiff(const std::string& before, const std::string& after) {
  auto lines = [](const std::string& text) {
    std::map<std::string, int> set;
    std::stringstream ss(text);
    std::string line, key;
    while (std::getline(ss, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (line[0] == '[') key = line;
      set[line[0] == '[' ? line : key + " " + line]++;
    }
    return set;
  };
  std::map<std::string, int> b = lines(before), a = lines(after);
  std::vector<std::string> diff;
  for (const auto& [l, n] : b)
    if (!a.count(l)) diff.push_back("- " + l);
  for (const auto& [l, n] : a)
    if (!b.count(l)) diff.push_back("+ " + l);
  return diff;
}

// A host folder for a manifest and its source files, removed at the end of the test.
using ManifestDir = platform::testing::TempFolder;

// Where a strict UTF-8 decoder first refuses `text` (its byte offset), -1 when no decoder could
// be opened; nothing when it takes the whole text.
inline std::optional<long> NotUtf8At(std::string text) {
  iconv_t strict = iconv_open("UTF-32LE", "UTF-8");
  if (strict == reinterpret_cast<iconv_t>(-1)) return -1;
  std::vector<char> wide(text.size() * 4 + 4);
  char *from = text.data(), *to = wide.data();
  size_t left = text.size(), room = wide.size();
  size_t done = iconv(strict, &from, &left, &to, &room);
  iconv_close(strict);
  if (done != static_cast<size_t>(-1) && left == 0) return std::nullopt;
  return static_cast<long>(from - text.data());
}

// English texts for a test manifest, as the "texts" member.
inline std::string EnglishTexts(const std::string& product) {
  return R"("texts": {"caption": ")" + product + R"( Setup", "confirm": "Remove )" + product + R"(?", "done": ")" +
         product + R"( is gone.", "yes": "&Yes", "yesToAll": "Yes to &all", "no": "&No",
    "noToAll": "N&o to all", "noMemory": "Out of memory!", "badData": "Bad uninstall data in %s.",
    "askReadOnly": "Write-protected:\n%s\nDelete?", "askShared": "Shared file:\n%s\nDelete?"})";
}

}  // namespace e2e
