// SPDX-License-Identifier: MIT
// `tidalix install` of 100,000 files against `cp -r` of the same tree; and 10,000 files installed
// into one folder against the same number in 100 folders; each on the disk the tests use and on
// a tmpfs.
#include <string>

#include "bench/pairs.h"
#include "bench/programs.h"

namespace {

void Install(const std::string& manifest, const std::string& machine) {
  if (bench::Run({bench::Program("tidalix"), "install", manifest, "--machine", machine}) != 0) {
    std::fprintf(stderr, "bench: the install of %s failed\n", manifest.c_str());
    abort();
  }
}

void BM_Install(benchmark::State& state, int disk) {
  const std::string& scratch = bench::Scratch(bench::DiskOf(disk).base);
  std::string root = scratch + "/wide";
  std::string manifest = bench::MakeProduct(root, "Wide", 1000, 100, 100);
  std::string machine = scratch + "/machine";
  std::string copy = scratch + "/copy";
  bench::Side job{[&] { bench::FreshMachine(machine); }, [&] { Install(manifest, machine); }};
  bench::Side limit{[&] {
                      std::error_code ec;
                      std::filesystem::remove_all(copy, ec);
                    },
                    [&] {
                      if (bench::Run({"/bin/cp", "-r", root + "/src", copy}) != 0) abort();
                    }};
  bench::RunPairs(state,
                  "tidalix install of 100,000 files on " + bench::DiskOf(disk).name + " | cp -r of the same tree", job,
                  limit, 2);
}

void BM_InstallOneFolder(benchmark::State& state, int disk) {
  const std::string& scratch = bench::Scratch(bench::DiskOf(disk).base);
  std::string one = bench::MakeProduct(scratch + "/one", "One", 1, 10000, 100);
  std::string hundred = bench::MakeProduct(scratch + "/hundred", "Hundred", 100, 100, 100);
  std::string machine = scratch + "/machine";
  bench::Side job{[&] { bench::FreshMachine(machine); }, [&] { Install(one, machine); }};
  bench::Side limit{[&] { bench::FreshMachine(machine); }, [&] { Install(hundred, machine); }};
  bench::RunPairs(
      state,
      "10,000 files installed into one folder on " + bench::DiskOf(disk).name + " | the same files in 100 folders", job,
      limit, 1.5);
}

BENCHMARK_CAPTURE(BM_Install, test_disk, 0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_Install, tmpfs, 1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_InstallOneFolder, test_disk, 0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK_CAPTURE(BM_InstallOneFolder, tmpfs, 1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
