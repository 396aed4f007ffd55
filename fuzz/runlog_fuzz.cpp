// SPDX-License-Identifier: MIT
// A machine's log of an uninstall, of any content, as `tidalix uninstall --log` and `tidalix try`
// read it: the lines of one process are picked out, every line is taken or skipped, each outcome
// and box is told in a line of its own, and the report of a failed box is made. Each line is
// parsed once, for both readings.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/tidalix/uninstall_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<nlohmann::json> parsed = tidalix::ParseLogLines(lines);
  // The lines of the uninstaller's process, as the tool takes them from the machine's log.
  std::vector<size_t> mine = tidalix::ProcessLineIndices(parsed, 7);
  for (size_t i = 0; i < mine.size(); ++i)
    if (mine[i] >= lines.size() || (i > 0 && mine[i] <= mine[i - 1])) std::abort();
  tidalix::RunLog run = tidalix::ReadParsedRunLog(parsed);
  if (run.readable.size() != run.outcomes.size() + run.boxes.size()) std::abort();
  if (run.removedCount > run.outcomes.size()) std::abort();
  bool anyFailed = false;
  for (const tidalix::LogBox& b : run.boxes) {
    if (b.buttons.size() != b.words.size()) std::abort();
    anyFailed = anyFailed || b.failed;
  }
  for (const tidalix::LogOutcome& o : run.outcomes) {
    const tidalix::LogOutcome* found = tidalix::FindOutcome(run, o.kind, o.path);
    if (found == nullptr || found->kind != o.kind) std::abort();
    // What was not there to remove is neither removed nor kept; what was kept says why.
    if (o.missing && (o.removed || !o.reason.empty())) std::abort();
    if (!o.removed && !o.missing && o.reason.empty()) std::abort();
  }
  std::string report = tidalix::FailedBoxReport(run, "tidalix uninstall 'P' --log");
  if (report.empty() == anyFailed) std::abort();
  return 0;
}
