// SPDX-License-Identifier: MIT
// Priority classes and thread priorities: they map onto host nice values where the host allows
// it; what was asked for is recorded in any case (process_log.h) and read back from there.
#pragma once

#include <sys/types.h>

#include "windows.h"

namespace platform {

// The priority-class bits of CreateProcessA's flags.
constexpr DWORD kPriorityClassMask = IDLE_PRIORITY_CLASS | BELOW_NORMAL_PRIORITY_CLASS | NORMAL_PRIORITY_CLASS |
                                     ABOVE_NORMAL_PRIORITY_CLASS | HIGH_PRIORITY_CLASS | REALTIME_PRIORITY_CLASS;

bool IsPriorityClass(DWORD c);

// The host nice value of a class and a thread priority within it.
int NiceFor(DWORD priorityClass, int threadPriority);

// Sets a host thread's or process's nice value; a refusal (an unprivileged raise) is ignored: the
// recorded priority stands.
void ApplyNice(pid_t tid, int nice);

}  // namespace platform
