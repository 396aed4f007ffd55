// The machine's shared counters: one page of MACHINE/counters, mapped once per machine.
#include "platform/core/counters.h"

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

struct Mapping {
  std::mutex lock;
  std::string root;
  uint64_t* words = nullptr;
};

Mapping& TheMapping() {
  static Mapping* m = new Mapping;  // lives for the whole process, as the mapping does
  return *m;
}

uint64_t* Map(const std::string& root) {
  int fd = ::open((root + "/counters").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  void* p = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_size >= static_cast<off_t>(kPage) || ftruncate(fd, kPage) == 0))
    p = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  return p == MAP_FAILED ? nullptr : static_cast<uint64_t*>(p);
}

// The counter's word in the current machine's page, or null.
uint64_t* Word(SharedCounter which) {
  const MachineConfig* m = CurrentMachine();
  if (m == nullptr) return nullptr;
  Mapping& map = TheMapping();
  std::lock_guard<std::mutex> guard(map.lock);
  if (map.root != m->root) {
    if (map.words) munmap(map.words, kPage);
    map.words = Map(m->root);
    map.root = m->root;
  }
  return map.words ? map.words + which : nullptr;
}

}  // namespace

uint64_t ReadCounter(SharedCounter which) {
  uint64_t* w = Word(which);
  if (w == nullptr) return kNoCounter;
  uint64_t v = std::atomic_ref<uint64_t>(*w).load(std::memory_order_acquire);
  return v == kNoCounter ? kNoCounter - 1 : v;
}

void BumpCounter(SharedCounter which) {
  if (uint64_t* w = Word(which)) std::atomic_ref<uint64_t>(*w).fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace platform
