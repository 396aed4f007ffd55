// SPDX-License-Identifier: MIT
// The tool's reading commands (programs, reg export, machine snapshot) on a registry that fails
// to answer, and on a read-only machine: a registry that cannot be read is said in words, never
// taken for an empty or shorter one.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/core/hostcalls.h"
#include "platform/testing/testing.h"
#include "tools/tidalix/commands.h"
#include "tools/tidalix/machine_access.h"
#include "windows.h"

namespace tidalix {
namespace {

using platform::testing::TempMachine;

bool SetText(const std::string& subkey, const std::string& name, const std::string& value, std::string* error) {
  return RegWriteValue(kHKLM, subkey, name, REG_SZ, std::string(value.c_str(), value.size() + 1), error);
}

void AddProduct(const std::string& key, const std::string& name) {
  std::string error;
  std::string sub = std::string(kUninstallKey) + "\\" + key;
  ASSERT_TRUE(SetText(sub, "DisplayName", name, &error)) << error;
  ASSERT_TRUE(SetText(sub, "UninstallString", "C:\\" + key + "\\REMOVE.EXE", &error)) << error;
}

struct Output {
  int status;
  std::string out, err;
};

Output Capture(int (*command)(const std::string&), const std::string& machine) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  int status = command(machine);
  std::fflush(stdout);
  Output o{status, ::testing::internal::GetCapturedStdout(), ""};
  o.err = ::testing::internal::GetCapturedStderr();
  return o;
}

int Programs(const std::string& m) { return ProgramsCommand(m); }
int Export(const std::string& m) { return RegExportCommand(m, std::string("HKEY_LOCAL_MACHINE\\") + kUninstallKey); }
int Snapshot(const std::string& m) { return MachineSnapshotCommand(m, ""); }

// A reading command, by the name the tool knows it by.
struct Reading {
  const char* name;
  int (*run)(const std::string&);
};

// Why the registry stops answering, and the words that must say so.
struct Cause {
  const char* test;
  int error;
  const char* words;
};

void PrintTo(const Reading& r, std::ostream* os) { *os << r.name; }
void PrintTo(const Cause& c, std::ostream* os) { *os << c.test; }

class ReadingCommand : public ::testing::TestWithParam<std::tuple<Reading, Cause>> {};

// Every registry statement of the command fails in turn, from there on, for the cause: the
// command then fails and says the cause in words, or (when the failure came after it had read
// everything) prints the whole answer.
TEST_P(ReadingCommand, ARegistryThatStopsAnsweringIsAnErrorInWordsNeverAShortAnswer) {
  TempMachine m;
  AddProduct("First", "First Product");
  AddProduct("Second", "Second Product");
  const auto& [c, cause] = GetParam();
  Output whole = Capture(c.run, m.root());
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_NE(whole.out.find("Second"), std::string::npos) << whole.out;
  unsigned failed = 0;
  for (unsigned n = 1;; ++n) {
    SCOPED_TRACE(std::string(c.name) + ", " + cause.words + ", from statement " + std::to_string(n));
    platform::ResetHostCalls();
    platform::FailNthCall(platform::HC_REGISTRY, n, true, cause.error);
    Output o = Capture(c.run, m.root());
    bool reached = platform::HostCallCount(platform::HC_REGISTRY) >= n;
    platform::ResetHostCalls();
    if (!reached) break;
    ASSERT_LT(n, 200u);
    if (o.status == 0) {
      EXPECT_EQ(o.out, whole.out) << "a command that succeeds gives the whole answer";
      continue;
    }
    ++failed;
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(cause.words), std::string::npos) << o.err;
  }
  EXPECT_GT(failed, 0u) << c.name << " read the registry";
}

// Each command and cause on its own, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(Commands, ReadingCommand,
                         ::testing::Combine(::testing::Values(Reading{"programs", Programs},
                                                              Reading{"reg export", Export},
                                                              Reading{"machine snapshot", Snapshot}),
                                            ::testing::Values(Cause{"Busy", EBUSY, "another program holds the registry"},
                                                              Cause{"Disk", EIO, "disk"})),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = std::get<0>(info.param).name; *c; ++c)
                             if (*c != ' ') name += *c;
                           return name + std::get<1>(info.param).test;
                         });

// The machine folder as a read-only mount, in a mount namespace of the calling process's own.
bool MountReadOnly(const std::string& dir) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

TEST(ReadingCommands, WorkOnAReadOnlyMachine) {
  TempMachine other, m;  // the second made is the one in use
  AddProduct("First", "First Product");
  // This process lets go of the registry, so that no journal is left beside it.
  ASSERT_TRUE(platform::UseMachine(other.root(), nullptr));
  std::string error;
  ASSERT_TRUE(SetText("Software\\Elsewhere", "x", "y", &error)) << error;
  pid_t pid = fork();
  if (pid == 0) {
    if (!MountReadOnly(m.root())) _exit(77);
    Output programs = Capture(Programs, m.root());
    if (programs.status != 0 || programs.out != "First Product\n") _exit(10);
    Output exported = Capture(Export, m.root());
    if (exported.status != 0 || exported.out.find("\"DisplayName\"=\"First Product\"") == std::string::npos) _exit(11);
    Output snapshot = Capture(Snapshot, m.root());
    if (snapshot.status != 0 || snapshot.out.find("First Product") == std::string::npos) _exit(12);
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this host does not let a test mount a folder read-only";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: programs, 11: reg export, 12: machine snapshot failed";
}

}  // namespace
}  // namespace tidalix
