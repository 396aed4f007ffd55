// The publishers of kept-back writes (publish.h).
#include "platform/core/publish.h"

#include <atomic>

namespace platform {
namespace {

constexpr int kMaxPublishers = 4;
std::atomic<Publisher> g_publishers[kMaxPublishers];

}  // namespace

void AddPublisher(Publisher publisher) {
  for (auto& slot : g_publishers) {
    Publisher seen = nullptr;
    // A failed exchange loads the slot's value into `seen`, so the second test recognises a
    // publisher that is already registered, even one another thread put there this moment, and
    // adds no second entry.
    if (slot.compare_exchange_strong(seen, publisher) || seen == publisher) return;
  }
}

void PublishWrites() {
  for (auto& slot : g_publishers)
    if (Publisher p = slot.load(std::memory_order_acquire)) p();
}

}  // namespace platform
