// SPDX-License-Identifier: MIT
// The system calls a program of the machine may not make, whatever Landlock grants it: a
// seccomp filter entered with the sandbox. It refuses opening any socket (the programs of the
// machine talk to nothing but files and pipes), pushing input into a terminal (TIOCSTI) or a
// console (TIOCLINUX), and io_uring (which could open sockets behind the filter's back); a system
// call of another architecture (32-bit or x32) ends the process.
#pragma once

#include <string>

namespace platform {

// Whether this kernel takes seccomp filters; false with the reason in *why.
bool SyscallFilterAvailable(std::string* why);

// Enters the filter in this process (no_new_privs must be set). 0, or the errno of the call that
// failed. Makes only system calls, so a forked child may call it.
int EnterSyscallFilter();

}  // namespace platform
