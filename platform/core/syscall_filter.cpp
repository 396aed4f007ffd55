// SPDX-License-Identifier: MIT
// The sandbox's seccomp filter, as a classic BPF program over the kernel's seccomp_data: the
// architecture first (a filter on system-call numbers means nothing for another one), then the
// number, then for ioctl the request (its low 32 bits: the kernel takes the request as an
// unsigned int, so the upper half cannot hide it).
#include "platform/core/syscall_filter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

#if defined(__x86_64__)
constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "the sandbox's system-call filter knows the numbers of x86_64 and aarch64 only"
#endif

static_assert(std::endian::native == std::endian::little, "the request's low half is read at the argument's start");

// x86_64 numbers the x32 system calls from here on, under the same architecture.
constexpr uint32_t kX32Bit = 0x40000000;

constexpr uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr uint32_t kEnd = SECCOMP_RET_KILL_PROCESS;
constexpr uint32_t Refuse(int e) { return SECCOMP_RET_ERRNO | (static_cast<uint32_t>(e) & SECCOMP_RET_DATA); }

constexpr uint32_t kArchAt = offsetof(seccomp_data, arch);
constexpr uint32_t kNumberAt = offsetof(seccomp_data, nr);
constexpr uint32_t kRequestAt = offsetof(seccomp_data, args) + sizeof(uint64_t);  // args[1]

const sock_filter kFilter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArchAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, kEnd),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kNumberAt),
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, kX32Bit, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, kEnd),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, Refuse(EACCES)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, Refuse(EPERM)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, kAllow),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kRequestAt),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCLINUX, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, kAllow),
    BPF_STMT(BPF_RET | BPF_K, Refuse(EPERM)),
};

}  // namespace

bool SyscallFilterAvailable(std::string* why) {
  if (prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0) return true;
  *why = "this kernel has no seccomp filters";
  return false;
}

int EnterSyscallFilter() {
  sock_fprog program{};
  program.len = static_cast<unsigned short>(sizeof kFilter / sizeof kFilter[0]);
  program.filter = const_cast<sock_filter*>(kFilter);
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0 ? 0 : errno;
}

}  // namespace platform
