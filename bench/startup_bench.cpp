// SPDX-License-Identifier: MIT
// The start of the packed uninstaller to its first box (the confirmation, answered Cancel) and
// its exit, against a trivial C program that reads its own file.
#include <string>

#include "bench/pairs.h"
#include "bench/programs.h"

namespace {

void BM_StartUp(benchmark::State& state) {
  std::string manifest = bench::MakeProduct(bench::Scratch() + "/product", "Small", 1, 10, 100);
  std::string machine = bench::Scratch() + "/machine";
  bench::FreshMachine(machine);
  if (bench::Run({bench::Program("tidalix"), "install", manifest, "--machine", machine}) != 0) abort();
  std::string remover = machine + "/drive_c/Program Files/Small/REMOVER.EXE";
  std::vector<std::string> env = {"TIDALIX_MACHINE=" + machine, "TIDALIX_ANSWERS=CANCEL"};
  bench::Side job{nullptr, [&] {
                    if (bench::Run({remover}, env) != 0) abort();
                  }};
  bench::Side limit{nullptr, [] {
                      if (bench::Run({bench::Program("trivial_start")}) != 0) abort();
                    }};
  bench::RunPairs(state,
                  "start of the uninstaller to its first box and exit | a trivial C program that reads its own file",
                  job, limit, 1.5, 3);
}

BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
