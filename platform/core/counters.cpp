// SPDX-License-Identifier: MIT
// The machine's shared counters: one page of MACHINE/counters, mapped once per machine.
//
// The page of the current machine is found without a lock: a published record names the page
// and the machine generation it was mapped for, and only a newer generation takes the lock and
// looks again. Records and pages are never given back, as a thread may still be reading an old
// one; a process maps a page each time it is moved to a machine, which only tests do more than
// once.
#include "platform/core/counters.h"
#include "platform/core/hostcalls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/core/machine.h"

namespace platform {
namespace {

constexpr size_t kPage = 4096;

using counters_internal::g_mapped;
using counters_internal::Mapped;

uint64_t* Map(const std::string& root) {
  int fd = ::open((root + "/counters").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  void* p = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_size >= static_cast<off_t>(kPage) || HostFTruncate(fd, kPage) == 0))
    p = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  return p == MAP_FAILED ? nullptr : static_cast<uint64_t*>(p);
}

// The record for `generation`, made under the lock; null when there is no machine.
[[gnu::noinline]] const Mapped* Remap(uint64_t generation) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  const Mapped* last = g_mapped.load(std::memory_order_acquire);
  if (last != nullptr && last->generation == generation) return last;
  // The generation was read before the machine: a record can be older than its machine, which
  // only costs another look, never newer.
  const MachineConfig* m = CurrentMachine();
  if (m == nullptr) return nullptr;
  // Mapped afresh even for the same folder: it may hold a new machine by now.
  const Mapped* made = new Mapped{generation, Map(m->root), last};
  g_mapped.store(made, std::memory_order_release);
  return made;
}

// The counter's word in the current machine's page, or null, and the generation it is of.
uint64_t* Word(SharedCounter which, uint64_t* generation) {
  *generation = MachineGeneration();
  const Mapped* r = g_mapped.load(std::memory_order_acquire);
  if (r == nullptr || r->generation != *generation) r = Remap(*generation);
  return r != nullptr && r->words != nullptr ? r->words + which : nullptr;
}

}  // namespace

std::atomic<const counters_internal::Mapped*> counters_internal::g_mapped{nullptr};

CounterStamp counters_internal::StampAfterMapping(SharedCounter which) {
  CounterStamp stamp;
  uint64_t* w = Word(which, &stamp.machine);
  if (w == nullptr) return stamp;
  uint64_t v = std::atomic_ref<uint64_t>(*w).load(std::memory_order_acquire);
  stamp.value = v == kNoCounter ? kNoCounter - 1 : v;
  return stamp;
}

uint64_t ReadCounter(SharedCounter which) { return StampCounter(which).value; }

void BumpCounter(SharedCounter which) {
  uint64_t generation;
  if (uint64_t* w = Word(which, &generation)) std::atomic_ref<uint64_t>(*w).fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace platform
