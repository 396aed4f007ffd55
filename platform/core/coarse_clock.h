// SPDX-License-Identifier: MIT
// A cheap monotonic clock for the stand-in's short time limits ("at most 10 ms"): the kernel's
// coarse clock, which is read without a system call and moves once a tick. A reading may lag
// the precise time by up to one tick, so a limit is taken as met only when it is met by a
// tick's margin.
#pragma once

#include <cstdint>

namespace platform {

// The coarse monotonic time in nanoseconds.
int64_t CoarseNs();

// Whether less than `limitNs` has surely passed since the reading `startNs`.
bool SurelyWithin(int64_t startNs, int64_t limitNs);

}  // namespace platform
