// SPDX-License-Identifier: MIT
// Invariants of the stand-in's caches, stated where a cache is read or updated. The sanitizer and
// fuzzing builds check them (TIDALIX_ASSERTS, set by the build for those two) and abort with the
// file, the line and the broken invariant's text; the release build and the Windows build compile
// each condition but never evaluate it.
#pragma once

#if defined(TIDALIX_ASSERTS) && TIDALIX_ASSERTS

#include <cstdio>
#include <cstdlib>

namespace platform {

[[noreturn]] inline void InvariantBroken(const char* file, int line, const char* text) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, text);
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform

#define TIDALIX_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::platform::InvariantBroken(__FILE__, __LINE__, #condition))

#else

#define TIDALIX_ASSERT(condition) static_cast<void>(sizeof(!(condition)))

#endif
