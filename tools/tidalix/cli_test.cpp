// SPDX-License-Identifier: MIT
// The help of TIDALIX.EXE, made from the same command table as the host build's: it runs on a
// real Windows computer, so no text of it may speak of host paths or of a machine.
#include "tools/tidalix/cli.h"

#include <gtest/gtest.h>

namespace tidalix {
namespace {

TEST(ComputerToolHelp, SpeaksOfTheComputerNeverOfAHostOrAMachine) {
  CLI::App app;
  DescribeComputerTool(app);
  CommandLine cl;
  cl.machines = false;
  AddProductCommands(app, cl);
  std::vector<std::vector<std::string>> paths = {{}};
  for (CLI::App* c : app.get_subcommands([](CLI::App*) { return true; })) paths.push_back({c->get_name()});
  ASSERT_GT(paths.size(), 5u);
  for (const auto& path : paths) {
    std::string text, error;
    ASSERT_TRUE(HelpFor(app, path, &text, &error)) << error;
    SCOPED_TRACE(path.empty() ? "TIDALIX.EXE" : path[0]);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"host", "machine"}) EXPECT_EQ(text.find(word), std::string::npos) << word << "\n" << text;
  }
  // A code page it refuses is one this computer does not know.
  char* argv[] = {const_cast<char*>("TIDALIX.EXE"), const_cast<char*>("dump"), const_cast<char*>("X.EXE"),
                  const_cast<char*>("--codepage"), const_cast<char*>("65001")};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunCommandLine(app, cl, 5, argv), kExitUsage);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("is not one this computer knows"), std::string::npos) << err;
}

}  // namespace
}  // namespace tidalix
