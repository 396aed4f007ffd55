// SPDX-License-Identifier: MIT
// Programs the tool starts on a machine (`tidalix run`, `uninstall`, `try`) run in the machine's
// sandbox; where the kernel cannot confine them, they start only when TIDALIX_UNCONFINED=1 says
// so, and then with a warning.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/hostcalls.h"
#include "platform/core/sandbox.h"
#include "platform/testing/testing.h"
#include "tools/tidalix/computer.h"

namespace tidalix {
namespace {
namespace fs = std::filesystem;
using platform::testing::TempMachine;

TEST(StartedPrograms, RunConfinedOrWhereTheKernelCannotOnlyWhenAllowedAndWithAWarning) {
  TempMachine m;
  std::string outside = m.root() + "/../escaped.txt";
  m.Write("C:\\Tools\\TRY.EXE", "#!/bin/sh\ntouch \"$TIDALIX_MACHINE/drive_c/ran.txt\"\n{ echo x > '" + outside +
                                    "'; } 2>/dev/null || exit 3\nexit 0\n");
  chmod(m.Host("C:\\Tools\\TRY.EXE").c_str(), 0755);
  struct Case {
    bool landlock;           // false: the kernel cannot confine (the host-call table says so)
    const char* unconfined;  // TIDALIX_UNCONFINED, nullptr: not set
    int status;              // 3: ran and could not write outside; 0: ran and could; 1: refused
    const char* said;
  } cases[] = {
      {true, nullptr, 3, ""},
      {true, "1", 3, ""},
      {false, nullptr, 1,
       "tidalix run: C:\\Tools\\TRY.EXE is not started: the machine cannot be made a sandbox here, since this kernel "
       "has no Landlock; set TIDALIX_UNCONFINED=1 to run it anyway, with all your rights on this computer\n"},
      {false, "true", 1, "is not started"},
      {false, "1", 0,
       "tidalix run: warning: C:\\Tools\\TRY.EXE runs unconfined, with all your rights on this computer "
       "(TIDALIX_UNCONFINED=1), since this kernel has no Landlock\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.landlock ? "Landlock, " : "no Landlock, ") + (c.unconfined ? c.unconfined : "unset"));
    fs::remove(outside);
    fs::remove(m.Host("C:\\ran.txt"));
    if (c.unconfined) setenv(platform::kUnconfinedVariable, c.unconfined, 1);
    else unsetenv(platform::kUnconfinedVariable);
    if (!c.landlock) platform::FailNthCall(platform::HC_SANDBOX, 1);
    ::testing::internal::CaptureStderr();
    std::vector<std::string> log;
    int status = RunProgramLogged("C:\\Tools\\TRY.EXE", {}, "run", &log);
    std::string said = ::testing::internal::GetCapturedStderr();
    platform::ResetHostCalls();
    EXPECT_EQ(status, c.status);
    if (*c.said == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    EXPECT_EQ(m.Exists("C:\\ran.txt"), c.status != 1);
    EXPECT_EQ(fs::exists(outside), c.status == 0);
  }
  unsetenv(platform::kUnconfinedVariable);
  fs::remove(outside);
}

// A source is read through no link, even one planted after the install looked at it: the copy
// and the reading refuse the path, and nothing is copied into the machine.
TEST(Sources, AreReadThroughNoLink) {
  TempMachine m;
  fs::path outside = fs::path(m.root()).parent_path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "secret";
  fs::path p = fs::path(m.root()).parent_path() / "p";
  fs::create_directories(p / "files");
  std::ofstream(p / "files/a.txt") << "a";
  fs::create_directory_symlink(outside, p / "data");
  MachineFile folder;
  std::string error;
  ASSERT_TRUE(LookUp("C:\\", &folder, &error)) << error;
  struct Case {
    std::string source;
    bool readable;
  } cases[] = {{(p / "files/a.txt").string(), true}, {(p / "data/secret.txt").string(), false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string text;
    EXPECT_EQ(ReadSourceFile(c.source, &text, &error), c.readable) << error;
    std::string name = "COPY" + std::to_string(++n) + ".TXT";
    EXPECT_EQ(CopyIntoNewFile(folder, name, c.source, false, &error), c.readable) << error;
    EXPECT_EQ(m.Exists("C:\\" + name), c.readable);
    if (c.readable) {
      EXPECT_EQ(m.Read("C:\\" + name), "a");
    }
  }
}

}  // namespace
}  // namespace tidalix
