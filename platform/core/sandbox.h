// The machine as a sandbox: a program of the machine, and every process it starts, writes only
// inside the machine folder and reads only the machine folder, the host's system folders (what a
// host program needs to run) and the folders its starter names. The kernel does the confining
// (Landlock); nothing here checks paths itself. The rules are made before a fork and entered in
// the child before it executes anything, so every descendant inherits them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The environment variable that lets a program run unconfined where the kernel cannot confine
// it: "1" allows it, anything else (or nothing) refuses.
inline constexpr char kUnconfinedVariable[] = "TIDALIX_UNCONFINED";

// The rules of the current machine as a Landlock ruleset descriptor (close-on-exec), or -1 with
// the reason in *why when the kernel cannot confine (no Landlock, or Landlock turned off; the
// host-call table's HC_SANDBOX stands for that). Granted besides the machine folder: reading and
// running the system folders and `readable`; writing the file TIDALIX_TRANSCRIPT names (made
// empty if missing) and the terminal and null devices.
int PrepareSandbox(const std::vector<std::string>& readable, std::string* why);

// Enters the rules in this process and closes the descriptor: no new privileges, then Landlock.
// 0, or the errno of the call that failed. Makes only system calls, so a forked child may call it.
int EnterSandbox(int rulesetFd);

// Whether TIDALIX_UNCONFINED allows running without the sandbox.
bool UnconfinedAllowed();

}  // namespace platform
