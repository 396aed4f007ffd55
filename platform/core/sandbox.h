// SPDX-License-Identifier: MIT
// The machine as a sandbox: a program of the machine, and every process it starts, writes only
// inside the machine folder and reads only the machine folder, the host's system folders (what a
// host program needs to run) and the folders its starter names; it uses only the terminal it was
// started on, reaches no network, socket or process outside the sandbox, and holds no
// capability. The kernel does the confining (Landlock, a seccomp filter, the capability sets);
// nothing here checks paths itself. The rules are made before a fork and entered in the child
// before it executes anything, so every descendant inherits them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The environment variable that lets a program run unconfined where the kernel cannot confine
// it: "1" allows it, anything else (or nothing) refuses.
inline constexpr char kUnconfinedVariable[] = "TIDALIX_UNCONFINED";

// The rules of the current machine as a Landlock ruleset descriptor (close-on-exec), or -1 with
// the reason in *why when the kernel cannot confine (no Landlock, Landlock turned off or too old
// for a right below, no seccomp; the host-call table's HC_SANDBOX stands for that). Every right
// the kernel offers is handled. Granted besides the machine folder: reading and running the
// system folders and `readable`; writing the file TIDALIX_TRANSCRIPT names (made empty if
// missing) and the null devices; reading, writing and the ioctls of the terminal (/dev/tty, and
// the device a standard descriptor of this process refers to). No network right is granted, and
// abstract unix sockets and signals are scoped to the sandbox. The rules made last are kept:
// while every grant would be the same and each path still names the file its rule was made
// for, the next call gives a new descriptor of them instead of making them again.
int PrepareSandbox(const std::vector<std::string>& readable, std::string* why);

// Enters the rules in this process and closes the descriptor: no new privileges, every
// capability given up for good, then Landlock, then the system-call filter (syscall_filter.h).
// 0, or the errno of the call that failed. Makes only system calls, so a forked child may call it.
int EnterSandbox(int rulesetFd);

// What a Landlock ruleset can handle: file-system rights, network rights and scopes, as bits.
struct LandlockRights {
  unsigned long long fs = 0, net = 0, scoped = 0;
};

// The rights the running kernel accepts, each bit tried on its own (found once per process).
LandlockRights OfferedRights();

// What of the confinement the sandbox needs `offered` lacks, in words ("" when nothing): the
// file rights up to device ioctls, TCP bind and connect, the scopes of abstract unix sockets and
// of signals.
std::string MissingRights(const LandlockRights& offered);

// The environment of a program of the machine that the tool starts from the host, made from
// `from` (NAME=VALUE entries, ended by nullptr): only the machine's own variables and what the
// screen and the sanitizer runtimes read, with PATH set to the system's folders. The list is in
// docs/machine.md.
std::vector<std::string> MachineEnvironment(char* const* from);

// Whether TIDALIX_UNCONFINED allows running without the sandbox.
bool UnconfinedAllowed();

}  // namespace platform
