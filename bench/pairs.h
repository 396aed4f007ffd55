// SPDX-License-Identifier: MIT
// Interleaved pairs: a job and the physical limit it is measured against, timed side by side in
// one process run, round after round, the order alternating each round, so that a busy machine
// slows both alike. A benchmark reports the ratio job / limit: its minimum and median over the
// rounds, beside the goal it is held to. scripts/bench.sh gathers every such line into one table.
// Before each timed side the dirty pages are written back and, where the process may (as root),
// the page, dentry and inode caches are dropped, so that neither side pays for the writeback of
// what was made before it, nor finds warm what the other side, or its own last round, left.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// One side of a pair: `prepare` runs untimed before each timed `run`. A side that times itself
// (a program that reports how long what it ran took) gives `timed` instead of `run`: the seconds
// it returns are its time.
struct Side {
  std::function<void()> prepare;
  std::function<void()> run;
  std::function<double()> timed = nullptr;
};

inline double Seconds(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Writes every dirty page back and drops the clean caches when the process may (and `drop`).
inline void Settle(bool drop = true) {
  ::sync();
  if (!drop) return;
  int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::write(fd, "3", 1) != 1) {}
  ::close(fd);
}

// Times one side `reps` times in a row and gives the total.
inline double TimeSide(const Side& side, int reps, bool drop) {
  double total = 0;
  for (int i = 0; i < reps; ++i) {
    if (side.prepare) side.prepare();
    Settle(drop);
    total += side.timed ? side.timed() : Seconds(side.run);
  }
  return total;
}

// Runs the pairs, one round per benchmark iteration (register with ->Iterations(rounds)
// ->UseManualTime()), and sets the counters the table is made of. `label` is
// "job | limit | goal text" as the table shows it. With `drop` false only the sync comes
// before each side, for programs whose own start (Wine's) would otherwise be read from disk anew
// each time.
inline void RunPairs(benchmark::State& state, const std::string& label, const Side& job, const Side& limit, double goal,
                     int reps = 1, bool drop = true) {
  std::vector<double> ratios, jobTimes, limitTimes;
  int round = 0;
  for (auto _ : state) {
    double j = 0, l = 0;
    if (round++ % 2 == 0) {
      l = TimeSide(limit, reps, drop);
      j = TimeSide(job, reps, drop);
    } else {
      j = TimeSide(job, reps, drop);
      l = TimeSide(limit, reps, drop);
    }
    state.SetIterationTime(j / reps);
    jobTimes.push_back(j / reps);
    limitTimes.push_back(l / reps);
    ratios.push_back(l > 0 ? j / l : 0);
  }
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_median"] = Median(ratios);
  state.counters["goal"] = goal;
  state.counters["job_ms"] = Median(jobTimes) * 1e3;
  state.counters["limit_ms"] = Median(limitTimes) * 1e3;
  state.SetLabel(label);
}

}  // namespace bench
