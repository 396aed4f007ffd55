// RemoveInstalledFiles over 100,000 files in 1,000 folders, against an unlink loop over the
// same host files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "common/memory.h"
#include "data/uninstall_data.h"
#include "removal/remove_files.h"

namespace {

// Times the removal of a product's files in two benchmarks that share one machine folder and the
// same host tree. Each round recreates the files with the clock paused, then deletes them with it
// running, through RemoveInstalledFiles in one and by direct unlink calls in the other. The
// removal reads its work from the global UninstallData, which is filled once between StartUp and
// the first round and serves every round.
const char kExe[] = "C:\\Program Files\\Sample\\REMOVE.EXE";
constexpr int kFolders = 1000;
constexpr int kPerFolder = 100;

std::string Folder(int f) { return "D" + std::to_string(f); }
std::string Name(int i) { return "FILE" + std::to_string(i) + ".DAT"; }

// Creates the files on the host, untimed; returns their host paths.
std::vector<std::string> MakeFiles() {
  std::vector<std::string> paths;
  paths.reserve(kFolders * kPerFolder);
  std::string base = bench::HostPath("C:\\Program Files\\Sample");
  for (int f = 0; f < kFolders; ++f) {
    std::string dir = base + "/" + Folder(f);
    // Makes one level only, so the callers create the base folder first. In later rounds a folder
    // may still be there; the failure is ignored and its files are made again.
    mkdir(dir.c_str(), 0755);
    for (int i = 0; i < kPerFolder; ++i) {
      paths.push_back(dir + "/" + Name(i));
      int fd = open(paths.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) close(fd);
    }
  }
  return paths;
}

// The file list as the loader would leave it: one allocation per record with its texts.
void BuildFileList() {
  UninstallData.FileCount = kFolders * kPerFolder;
  AllocZeroed(sizeof(FileEntry*) * UninstallData.FileCount, &UninstallData.Files);
  for (int f = 0; f < kFolders; ++f) {
    std::string folder = ".\\" + Folder(f);
    for (int i = 0; i < kPerFolder; ++i) {
      std::string name = Name(i);
      FileEntry* e = nullptr;
      // The extra 2 bytes hold the two terminators: ".\D0" and "FILE0.DAT" take 4 + 9 + 2 = 15
      // bytes behind the record, with Name starting 5 bytes after Folder.
      AllocZeroed(sizeof(FileEntry) + folder.size() + name.size() + 2, &e);
      e->Folder = reinterpret_cast<char*>(e + 1);
      std::memcpy(e->Folder, folder.c_str(), folder.size() + 1);
      e->Name = e->Folder + folder.size() + 1;
      std::memcpy(e->Name, name.c_str(), name.size() + 1);
      // Same order as the paths from MakeFiles: folder 2, file 5 is entry 205 in both.
      UninstallData.Files[f * kPerFolder + i] = e;
    }
  }
}

void BM_RemoveInstalledFiles(benchmark::State& state) {
  bench::UseBenchMachine(kExe);
  std::filesystem::create_directories(bench::HostPath("C:\\Program Files\\Sample"));
  if (!StartUp(GetModuleHandleA(nullptr))) state.SkipWithError("start-up failed");
  BuildFileList();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> paths = MakeFiles();
    state.ResumeTiming();
    RemoveInstalledFiles();
    state.PauseTiming();
    // Looks at the first and last file only, a cheap sample kept outside the timed part.
    if (access(paths.front().c_str(), F_OK) == 0 || access(paths.back().c_str(), F_OK) == 0)
      state.SkipWithError("files left behind");
    state.ResumeTiming();
  }
  ReleaseUninstallData();
  ShutDown();
  // Three rounds count as 300,000 items, so the reported rate is files per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFolders * kPerFolder);
}

// Baseline: the host deleting the same files directly.
void BM_UnlinkLoop(benchmark::State& state) {
  bench::UseBenchMachine(kExe);
  std::filesystem::create_directories(bench::HostPath("C:\\Program Files\\Sample"));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> paths = MakeFiles();
    state.ResumeTiming();
    // Only the files go; the emptied folders stay for the next round.
    for (const std::string& p : paths) unlink(p.c_str());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFolders * kPerFolder);
}

BENCHMARK(BM_UnlinkLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RemoveInstalledFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
