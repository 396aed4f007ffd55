// SPDX-License-Identifier: MIT
// README.md's walkthrough is what a run prints: scripts/readme.sh runs the walkthrough's commands
// with the built programs and prints the section, which must be the one README.md holds.
#include <gtest/gtest.h>

#include "tests/e2e.h"

namespace {

std::string SourceTree() {
  std::string source = platform::testing::SourceDir();
#ifdef TIDALIX_SOURCE_TREE
  if (source.empty()) source = TIDALIX_SOURCE_TREE;
#endif
  return source;
}

// The section of a Markdown text from its "## " heading to the next one.
std::string Section(const std::string& text, const std::string& heading) {
  size_t start = text.find("\n## " + heading + "\n");
  if (start == std::string::npos) return "";
  ++start;
  size_t next = text.find("\n## ", start);
  return text.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(Readme, TheWalkthroughIsWhatARunPrints) {
  std::string bash = e2e::OnPath("bash");
  ASSERT_NE(bash, "");
  std::string script = SourceTree() + "/scripts/readme.sh";
  platform::testing::RunResult run = platform::testing::Run({bash, script, platform::testing::BinDir()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(SourceTree() + "/README.md", std::ios::binary);
  std::stringstream readme;
  readme << in.rdbuf();
  std::string shown = Section(readme.str(), "A walkthrough");
  ASSERT_NE(shown, "") << "README.md has no \"## A walkthrough\"";
  if (shown == run.out) return;
  // The first line that differs, rather than both texts whole.
  std::vector<std::string> a = Lines(shown), b = Lines(run.out);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  ADD_FAILURE() << "README.md's walkthrough is not what a run prints, from its line " << i + 1
                << ":\n  README.md: " << (i < a.size() ? a[i] : "(ends)")
                << "\n  the run:   " << (i < b.size() ? b[i] : "(ends)")
                << "\n`make readme` writes it anew (look at what changed before committing it)";
}

}  // namespace
