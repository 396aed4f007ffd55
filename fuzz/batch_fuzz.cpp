// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the batch line parser and percent expansion: every line has a defined
// outcome, and the parse holds together (one joint between each two commands).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cmd/parser.h"

namespace {

void Check(const cmd::Chain& chain) {
  if (!chain.commands.empty() && chain.joints.size() != chain.commands.size() - 1) std::abort();
  if (chain.commands.empty() && !chain.joints.empty()) std::abort();
  for (const cmd::Command& c : chain.commands)
    if (c.isIf && c.body) Check(*c.body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = {"C:\\Delme.bat", "one"};
  auto lookup = [](const std::string& name) -> std::optional<std::string> {
    if (name.size() % 2) return std::string("C:\\X%Y%");
    return std::nullopt;
  };
  for (const std::string& line : cmd::SplitLines(text)) {
    std::string expanded = cmd::ExpandLine(line, args, lookup);
    cmd::Line parsed = cmd::ParseLine(expanded);
    Check(parsed.chain);
    cmd::SplitWords(expanded);
  }
  return 0;
}
