// SPDX-License-Identifier: MIT
// `tidalix install` of 100,000 files against `cp -r` of the same tree; 10,000 files installed
// into one folder against the same number in 100 folders; each on the disk the tests use and on
// a tmpfs. And how the install scales: 10,000, 100,000 and 1,000,000 files, 10 and 100 a folder,
// the folders side by side in the install folder, each against `cp -r` of the same tree, with the
// install's peak memory (its maximum resident set) and the time of each size against the one ten
// times smaller. The million-file rows take minutes; TIDALIX_BENCH_SMALL=1 leaves them out.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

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

// Runs `argv` to its end, output to /dev/null; its wall time in seconds and its peak resident
// set in KiB. Aborts when it fails.
std::pair<double, long> Measured(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::sync();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {}
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: %s failed\n", argv[0].c_str());
    abort();
  }
  return {seconds, usage.ru_maxrss};
}

// The install's time by files a folder and number of files, for the rows that scale.
std::map<std::pair<int, int>, double>& InstallTimes() {
  static std::map<std::pair<int, int>, double> times;
  return times;
}

void BM_InstallScaling(benchmark::State& state, int files, int perFolder) {
  if (files >= 1000000 && std::getenv("TIDALIX_BENCH_SMALL") != nullptr) {
    state.SkipWithError("left out: TIDALIX_BENCH_SMALL is set");
    return;
  }
  const std::string& scratch = bench::Scratch(bench::DiskOf(0).base);
  std::string root = scratch + "/scale-" + std::to_string(files) + "-" + std::to_string(perFolder);
  std::string manifest = bench::MakeProduct(root, "Scale", files / perFolder, perFolder, 100);
  std::string machine = scratch + "/machine", copy = scratch + "/copy";
  double install = 0, cp = 0;
  long peak = 0;
  for (auto _ : state) {
    bench::FreshMachine(machine);
    auto [seconds, kib] = Measured({bench::Program("tidalix"), "install", manifest, "--machine", machine});
    std::error_code ec;
    std::filesystem::remove_all(copy, ec);
    cp = Measured({"/bin/cp", "-r", root + "/src", copy}).first;
    std::filesystem::remove_all(copy, ec);
    install = seconds;
    peak = kib;
    state.SetIterationTime(seconds);
  }
  std::filesystem::remove_all(machine);
  std::filesystem::remove_all(root);
  InstallTimes()[{perFolder, files}] = install;
  auto smaller = InstallTimes().find({perFolder, files / 10});
  double scaling = smaller != InstallTimes().end() && smaller->second > 0 ? install / smaller->second : 0;
  state.counters["ratio_min"] = state.counters["ratio_median"] = cp > 0 ? install / cp : 0;
  state.counters["goal"] = 2;
  state.counters["job_ms"] = install * 1e3;
  state.counters["limit_ms"] = cp * 1e3;
  state.counters["peak_MiB"] = peak / 1024.0;
  state.counters["bytes_a_file"] = peak * 1024.0 / files;
  state.counters["x_tenth"] = scaling;
  state.SetLabel("tidalix install of " + std::to_string(files) + " files, " + std::to_string(perFolder) +
                 " a folder, on " + bench::DiskOf(0).name + " | cp -r of the same tree");
  std::printf("scaling: %7d files, %3d a folder: install %8.0f ms, cp -r %8.0f ms, peak %7.1f MiB (%5.0f bytes a "
              "file), %s\n",
              files, perFolder, install * 1e3, cp * 1e3, peak / 1024.0, peak * 1024.0 / files,
              scaling > 0 ? ("time against a tenth of the files " + std::to_string(scaling)).c_str() : "");
}

BENCHMARK_CAPTURE(BM_InstallScaling, 10k_10, 10000, 10)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_InstallScaling, 100k_10, 100000, 10)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_InstallScaling, 1M_10, 1000000, 10)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_InstallScaling, 10k_100, 10000, 100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_InstallScaling, 100k_100, 100000, 100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_InstallScaling, 1M_100, 1000000, 100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Install, test_disk, 0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_Install, tmpfs, 1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK_CAPTURE(BM_InstallOneFolder, test_disk, 0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK_CAPTURE(BM_InstallOneFolder, tmpfs, 1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
