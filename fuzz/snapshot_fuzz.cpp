// SPDX-License-Identifier: MIT
// Two snapshot texts of any content, as `tidalix diff` reads them: each is read or refused naming
// a line, what is read writes back to a text that reads the same, and the difference of the two
// is put into lines.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/tidalix/snapshot.h"

namespace {

bool Read(const std::string& text, tidalix::Snapshot* out) {
  std::string error;
  if (tidalix::ParseSnapshot(text, out, &error)) return true;
  if (error.rfind("line ", 0) != 0) std::abort();  // a refusal names the line
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The two snapshots are split at the first NUL; without one, both are the whole input.
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string first = input.substr(0, nul);
  std::string second = nul == std::string::npos ? input : input.substr(nul + 1);
  tidalix::Snapshot before, after;
  bool haveBefore = Read(first, &before), haveAfter = Read(second, &after);
  for (const tidalix::Snapshot* s : {&before, &after}) {
    if ((s == &before && !haveBefore) || (s == &after && !haveAfter)) continue;
    tidalix::Snapshot again;
    std::string error;
    if (!tidalix::ParseSnapshot(tidalix::SnapshotText(*s), &again, &error)) std::abort();
    if (again.files != s->files || again.registry != s->registry) std::abort();
  }
  if (!haveBefore || !haveAfter) return 0;
  for (const tidalix::Change& c : tidalix::Diff(before, after)) {
    if (c.sign != '+' && c.sign != '-' && c.sign != '~') std::abort();
    if (tidalix::ChangeLine(c).find(c.entry) == std::string::npos) std::abort();
  }
  return 0;
}
