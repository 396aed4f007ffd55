// A silent uninstall of 100,000 listed files in 1,000 folders: the packed uninstaller run with /X
// as a process of its machine, against a C loop of unlinkat and rmdir over the same files and
// folders. Also the host system calls the uninstall makes per deleted file, counted by strace.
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

const Product& Installed() {
  static Product p = [] {
    Product p;
    std::string manifest = bench::MakeProduct(bench::Scratch() + "/product", "Bench", kFolders, kPerFolder, 0);
    p.machine = bench::Scratch() + "/machine";
    bench::FreshMachine(p.machine);
    if (bench::Run({bench::Program("tidalix"), "install", manifest, "--machine", p.machine}) != 0) abort();
    p.folder = p.machine + "/drive_c/Program Files/Bench";
    p.remover = p.folder + "/REMOVER.EXE";
    return p;
  }();
  return p;
}

std::string SubFolder(int f) { return Installed().folder + "/D" + std::to_string(f); }
std::string File(int f, int i) { return SubFolder(f) + "/F" + std::to_string(i) + ".DAT"; }

// Puts the installed files back as the install left them (empty files in their folders).
void Reinstall() {
  for (int f = 0; f < kFolders; ++f) {
    ::mkdir(SubFolder(f).c_str(), 0755);
    for (int i = 0; i < kPerFolder; ++i) {
      int fd = ::open(File(f, i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
  }
}

void Uninstall(const std::vector<std::string>& prefix = {}) {
  const Product& p = Installed();
  std::vector<std::string> argv = prefix;
  argv.push_back(p.remover);
  argv.push_back("/X");
  if (bench::Run(argv, {"TIDALIX_MACHINE=" + p.machine, "TIDALIX_ANSWERS="}) != 0) abort();
  if (::access(File(0, 0).c_str(), F_OK) == 0 || ::access(SubFolder(kFolders - 1).c_str(), F_OK) == 0) {
    std::fprintf(stderr, "bench: the uninstall left files behind\n");
    abort();
  }
}

void UnlinkLoop() {
  for (int f = 0; f < kFolders; ++f) {
    for (int i = 0; i < kPerFolder; ++i) ::unlinkat(AT_FDCWD, File(f, i).c_str(), 0);
    ::unlinkat(AT_FDCWD, SubFolder(f).c_str(), AT_REMOVEDIR);
  }
}

void BM_SilentUninstall(benchmark::State& state) {
  Installed();
  bench::RunPairs(state, "silent uninstall of 100,000 listed files in 1,000 folders | a C loop of unlinkat + rmdir",
                  {Reinstall, [] { Uninstall(); }}, {Reinstall, UnlinkLoop}, 1.25);
}

// The calls of the whole run (start-up, block load, every pass) over the files it deleted.
void BM_SyscallsPerDeletedFile(benchmark::State& state) {
  const Product& p = Installed();
  std::string out = bench::Scratch() + "/strace.txt";
  double perFile = 0;
  for (auto _ : state) {
    Reinstall();
    if (bench::Run({"/usr/bin/strace", "-V"}) != 0) {
      state.SkipWithError("strace is not installed");
      return;
    }
    Uninstall({"/usr/bin/strace", "-f", "-c", "-o", out});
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
  (void)p;
  state.counters["per_file"] = perFile;
  state.counters["goal"] = 2.5;
  state.SetLabel("system calls per deleted file | strace -f -c of the silent uninstall");
}

BENCHMARK(BM_SilentUninstall)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();
BENCHMARK(BM_SyscallsPerDeletedFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
