// SPDX-License-Identifier: MIT
// The file pass over listed files that are all gone, in a folder that once held many entries:
// 100,000 of them against 10,000, whose ratio is 10 when the cost per file does not grow with
// the list or with the folder; on the disk the tests use and on a tmpfs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/pairs.h"
#include "bench/programs.h"
#include "common/memory.h"
#include "data/uninstall_data.h"
#include "removal/remove_files.h"

namespace {

const char kExe[] = "C:\\Program Files\\Sample\\REMOVE.EXE";
constexpr int kOnceHeld = 20000;

// A folder that held kOnceHeld files and holds none now (its host directory keeps its size).
void EmptiedFolder() {
  std::string dir = bench::HostPath("C:\\Program Files\\Sample\\GONE");
  std::filesystem::create_directories(dir);
  for (int i = 0; i < kOnceHeld; ++i) {
    std::string p = dir + "/OLD" + std::to_string(i) + ".DAT";
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    ::unlink(p.c_str());
  }
}

// A file list of `count` entries in that folder, as the loader would leave it.
std::vector<FileEntry*> MakeList(int count) {
  std::vector<FileEntry*> list;
  const std::string folder = ".\\GONE";
  for (int i = 0; i < count; ++i) {
    std::string name = "FILE" + std::to_string(i) + ".DAT";
    FileEntry* e = nullptr;
    AllocZeroed(sizeof(FileEntry) + folder.size() + name.size() + 2, &e);
    e->Folder = reinterpret_cast<char*>(e + 1);
    std::memcpy(e->Folder, folder.c_str(), folder.size() + 1);
    e->Name = e->Folder + folder.size() + 1;
    std::memcpy(e->Name, name.c_str(), name.size() + 1);
    list.push_back(e);
  }
  return list;
}

void Use(std::vector<FileEntry*>& list) {
  UninstallData.Files = list.data();
  UninstallData.FileCount = static_cast<uint32_t>(list.size());
}

void BM_MissingFiles(benchmark::State& state, int disk) {
  bench::UseBenchMachine(kExe, bench::DiskOf(disk).base);
  EmptiedFolder();
  if (!StartUp(GetModuleHandleA(nullptr))) state.SkipWithError("start-up failed");
  std::vector<FileEntry*> many = MakeList(100000), few = MakeList(10000);
  bench::RunPairs(state,
                  "missing files, 10k -> 100k, in a folder that once held many entries, on " +
                      bench::DiskOf(disk).name + " | linear (ratio 10)",
                  {[&] { Use(many); }, RemoveInstalledFiles}, {[&] { Use(few); }, RemoveInstalledFiles}, 10.5);
  for (FileEntry*& e : many) FreeAndClear(&e);
  for (FileEntry*& e : few) FreeAndClear(&e);
  UninstallData.Files = nullptr;
  UninstallData.FileCount = 0;
  ShutDown();
}

BENCHMARK_CAPTURE(BM_MissingFiles, test_disk, 0)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK_CAPTURE(BM_MissingFiles, tmpfs, 1)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
