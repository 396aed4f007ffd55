// SPDX-License-Identifier: MIT
// A silent uninstall of 100,000 listed files in 1,000 folders: the packed uninstaller run with /X
// as a process of its machine, against a C loop of unlinkat and rmdir over the same files and
// folders, on the disk the tests use and on a tmpfs; a fresh tree before each timed side. Also
// the host system calls the uninstall makes per deleted file, counted by strace.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/pairs.h"
#include "bench/programs.h"

namespace {

constexpr int kFolders = 1000;
constexpr int kPerFolder = 100;

struct Product {
  std::string machine;
  std::string folder;  // host path of the install folder
  std::string remover;
};

const Product& Installed(int disk) {
  static Product products[2];
  Product& p = products[disk];
  if (p.remover.empty()) {
    const std::string& scratch = bench::Scratch(bench::DiskOf(disk).base);
    std::string manifest = bench::MakeProduct(scratch + "/product", "Bench", kFolders, kPerFolder, 0);
    p.machine = scratch + "/machine";
    bench::FreshMachine(p.machine);
    if (bench::Run({bench::Program("tidalix"), "install", manifest, "--machine", p.machine}) != 0) abort();
    p.folder = p.machine + "/drive_c/Program Files/Bench";
    p.remover = p.folder + "/REMOVER.EXE";
  }
  return p;
}

std::string SubFolder(const Product& p, int f) { return p.folder + "/D" + std::to_string(f); }
std::string File(const Product& p, int f, int i) { return SubFolder(p, f) + "/F" + std::to_string(i) + ".DAT"; }

// Puts the installed files back as the install left them (empty files in their folders).
void Reinstall(const Product& p) {
  for (int f = 0; f < kFolders; ++f) {
    ::mkdir(SubFolder(p, f).c_str(), 0755);
    for (int i = 0; i < kPerFolder; ++i) {
      int fd = ::open(File(p, f, i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
  }
}

void Uninstall(const Product& p, const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> argv = prefix;
  argv.push_back(p.remover);
  argv.push_back("/X");
  if (bench::Run(argv, {"TIDALIX_MACHINE=" + p.machine, "TIDALIX_ANSWERS="}) != 0) abort();
  if (::access(File(p, 0, 0).c_str(), F_OK) == 0 || ::access(SubFolder(p, kFolders - 1).c_str(), F_OK) == 0) {
    std::fprintf(stderr, "bench: the uninstall left files behind\n");
    abort();
  }
}

void UnlinkLoop(const Product& p) {
  for (int f = 0; f < kFolders; ++f) {
    for (int i = 0; i < kPerFolder; ++i) ::unlinkat(AT_FDCWD, File(p, f, i).c_str(), 0);
    ::unlinkat(AT_FDCWD, SubFolder(p, f).c_str(), AT_REMOVEDIR);
  }
}

void BM_SilentUninstall(benchmark::State& state, int disk) {
  const Product& p = Installed(disk);
  bench::RunPairs(state,
                  "silent uninstall of 100,000 listed files in 1,000 folders on " + bench::DiskOf(disk).name +
                      " | a C loop of unlinkat + rmdir",
                  {[&] { Reinstall(p); }, [&] { Uninstall(p); }}, {[&] { Reinstall(p); }, [&] { UnlinkLoop(p); }},
                  1.25);
}

// The calls of the whole run (start-up, block load, every pass) over the files it deleted.
void BM_SyscallsPerDeletedFile(benchmark::State& state) {
  const Product& p = Installed(0);
  std::string out = bench::Scratch() + "/strace.txt";
  double perFile = 0;
  for (auto _ : state) {
    Reinstall(p);
    if (bench::Run({"/usr/bin/strace", "-V"}) != 0) {
      state.SkipWithError("strace is not installed");
      return;
    }
    Uninstall(p, {"/usr/bin/strace", "-f", "-c", "-o", out});
    std::ifstream in(out);
    std::string line, last;
    while (std::getline(in, line))
      if (line.find(" total") != std::string::npos) last = line;
    std::istringstream fields(last);
    std::string percent, seconds, usecs;
    long calls = 0;
    fields >> percent >> seconds >> usecs >> calls;
    perFile = static_cast<double>(calls) / (kFolders * kPerFolder);
  }
  state.counters["per_file"] = perFile;
  state.counters["goal"] = 2.5;
  state.SetLabel("system calls per deleted file | strace -f -c of the silent uninstall");
}

BENCHMARK_CAPTURE(BM_SilentUninstall, test_disk, 0)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();
BENCHMARK_CAPTURE(BM_SilentUninstall, tmpfs, 1)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();
BENCHMARK(BM_SyscallsPerDeletedFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
