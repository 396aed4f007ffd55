// SPDX-License-Identifier: MIT
// The machine's record of process priorities: every process of the machine appends what the
// stand-in did to priorities to MACHINE/state/priorities.log, one line per event:
//
//   PID create PARENT-PID     CreateProcessA made process PID
//   PID class N               PID's priority class became N (e.g. 64 = IDLE_PRIORITY_CLASS)
//   PID thread N              PID's (main) thread priority became N (e.g. -15 = THREAD_PRIORITY_IDLE)
//   PID run WINDOWS-PATH      the command interpreter PID began to run that batch file
//   PID exit CODE             PID ended with exit code CODE (only codes above 255, of which
//                             the host's exit status keeps the low byte)
//
// Lines are appended with one write each, so the order of the file is the order in which the
// processes acted. Tests read it to see, from the batch side, what had happened before the
// batch got to run; a process's own class and thread priority are also looked up here, since
// its parent may have set them while it was suspended.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Host path of the log of the current machine ("" outside a machine).
std::string PriorityLogPath();

// Appends "PID WHAT VALUE" to the log. Failures are ignored: the log is a record, not state a
// program relies on.
void RecordProcessEvent(pid_t pid, const char* what, const std::string& value);

// One line of the log: its first two words and what follows them, blanks before it skipped.
struct ProcessEvent {
  std::string pid, what, value;
};

// The lines of the log that concern process `pid`, in order (none when there is no log).
std::vector<ProcessEvent> ProcessEvents(pid_t pid);

// The number at the start of an event's value; false when it does not start with one.
bool EventNumber(const ProcessEvent& e, long long* value);

// Records the exit code the current process is about to end with, so that its parent's
// GetExitCodeProcess reports all 32 bits (-1 as 0xFFFFFFFF) where the host keeps eight.
void RecordExitCode(unsigned int code);

}  // namespace platform
