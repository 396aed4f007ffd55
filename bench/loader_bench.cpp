// SPDX-License-Identifier: MIT
// Loading a block of 100,000 file entries, as a whole process: the packed uninstaller of a product
// of 100,000 files started to its first box (the confirmation, answered Cancel) and its exit,
// against a C program that reads the same block with one read and exits.
#include <sys/stat.h>

#include <string>

#include "bench/pairs.h"
#include "bench/programs.h"

namespace {

constexpr int kFolders = 1000;
constexpr int kPerFolder = 100;

void BM_LoadBlock(benchmark::State& state) {
  std::string manifest = bench::MakeProduct(bench::Scratch() + "/product", "Loader", kFolders, kPerFolder, 0);
  std::string machine = bench::Scratch() + "/machine";
  bench::FreshMachine(machine);
  if (bench::Run({bench::Program("tidalix"), "install", manifest, "--machine", machine}) != 0) abort();
  std::string remover = machine + "/drive_c/Program Files/Loader/REMOVER.EXE";
  // The block is what the install appended to the uninstaller's own file.
  struct stat packed, bare;
  if (::stat(remover.c_str(), &packed) != 0 || ::stat(bench::Program("remover").c_str(), &bare) != 0 ||
      packed.st_size <= bare.st_size)
    abort();
  std::string offset = std::to_string(bare.st_size);
  std::vector<std::string> env = {"TIDALIX_MACHINE=" + machine, "TIDALIX_ANSWERS=CANCEL"};
  bench::Side job{nullptr, [&] {
                    if (bench::Run({remover}, env) != 0) abort();
                  }};
  bench::Side limit{nullptr, [&] {
                      if (bench::Run({bench::Program("read_once"), remover, offset}) != 0) abort();
                    }};
  bench::RunPairs(state,
                  "start of the uninstaller with a block of 100,000 entries to its first box and exit | a C program "
                  "reading the same block with one read",
                  job, limit, 8, 3);
}

BENCHMARK(BM_LoadBlock)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
