// SPDX-License-Identifier: MIT
// What the tests of TIDALIX.EXE on Wine share: a fixture that makes a fresh folder holding the
// prefix and OUT, checks that Wine and the Windows programs a test needs are there (skipping only
// where Wine is not installed), ends the prefix's wineserver after the test, and reads back what
// each step of the test's script left in OUT (STEP.out, STEP.err, STEP.rc).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e.h"

namespace wine_steps {

inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class WineSteps : public ::testing::Test {
 protected:
  // `folder` names the test's temporary folder; `programs` are the files of the 32-bit Windows
  // build the test runs; `display` says whether it draws boxes (on Xvfb).
  WineSteps(const char* folder, std::vector<std::string> programs, bool display)
      : dir_(folder), programs_(std::move(programs)), display_(display) {}

  void SetUp() override {
    if (e2e::OnPath("wine").empty()) GTEST_SKIP() << "Wine is not installed";
    if (display_) {
      ASSERT_FALSE(e2e::OnPath("xvfb-run").empty()) << "xvfb-run is missing (scripts/deps.sh installs it)";
    }
    for (const std::string& exe : programs_)
      ASSERT_TRUE(e2e::fs::exists(e2e::Win32Bin(exe))) << e2e::Win32Bin(exe) << " is missing (make windows builds it)";
    prefix_ = dir_.Path("prefix");
    out_ = dir_.Path("out");
    e2e::fs::create_directories(out_);
  }

  void TearDown() override {
    if (prefix_.empty()) return;  // skipped before the prefix was made
    platform::testing::Run({e2e::OnPath("wineserver"), "-k"}, {{"WINEPREFIX", prefix_}});
  }

  // A step's output; TIDALIX.EXE ends its lines as Windows does, with CR LF.
  std::string Step(const std::string& name, const std::string& what) const {
    std::string text = ReadFile(out_ + "/" + name + "." + what);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }
  int Status(const std::string& name) const { return std::atoi(Step(name, "rc").c_str()); }
  std::string Describe(const std::string& name) const {
    return name + ": status " + Step(name, "rc") + "stdout:\n" + Step(name, "out") + "stderr:\n" + Step(name, "err");
  }

  platform::testing::TempFolder dir_;
  std::vector<std::string> programs_;
  bool display_;
  std::string prefix_, out_;
};

}  // namespace wine_steps
