// SPDX-License-Identifier: MIT
// The coarse clock (see coarse_clock.h).
#include "platform/core/coarse_clock.h"

#include <time.h>

namespace platform {
namespace {

int64_t Ns(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// One tick of the coarse clock: the most a reading can lag the precise time.
int64_t Tick() {
  static const int64_t tick = [] {
    struct timespec r;
    return clock_getres(CLOCK_MONOTONIC_COARSE, &r) == 0 ? Ns(r) : INT64_MAX;
  }();
  return tick;
}

}  // namespace

int64_t CoarseNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return Ns(t);
}

// Both readings lag by less than a tick, so the time that passed is less than their difference
// and a tick.
bool SurelyWithin(int64_t startNs, int64_t limitNs) { return CoarseNs() - startNs < limitNs - Tick(); }

}  // namespace platform
