// SPDX-License-Identifier: MIT
// The sandbox of the machine's processes: what a child of CreateProcessA (and its own children)
// may still reach, what the kernel refuses it, and what happens where the kernel cannot confine.
#include "platform/core/sandbox.h"

#include <linux/kcmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/testing/testing.h"
#include "windows.h"

namespace {
namespace fs = std::filesystem;
using platform::testing::TempMachine;

// Starts `program` hidden and waits for it; false when CreateProcessA refused, with its error.
bool RunToEnd(const std::string& program, DWORD* error) {
  STARTUPINFOA si = {};
  si.cb = 68;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  // CreateProcessA may write into its command line, so it gets a copy that can be changed rather
  // than the caller's string.
  std::string line = program;
  // A marker value, so that an error reported after a refusal is one the call set and not one left
  // from earlier.
  SetLastError(0xdeadbeef);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    *error = GetLastError();
    return false;
  }
  // A child still running after 30 seconds fails the test but does not stop it: the handles are
  // closed and the result is still true, which means only that the program started. Its exit code
  // is not looked at.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// Gives each test a machine of its own, a transcript in the folder around it, and a way to run
// shell commands inside the sandbox and read back which of them worked.
class Sandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    outside_ = m_.root() + "/..";
    transcript_ = outside_ + "/transcript.jsonl";
    // PrepareSandbox takes the transcript's path from this process's environment, so it has to be
    // set before a child is started.
    setenv("TIDALIX_TRANSCRIPT", transcript_.c_str(), 1);
    // A "1" inherited from whoever runs the tests would let programs start unconfined where the
    // kernel cannot confine them.
    unsetenv(platform::kUnconfinedVariable);
  }
  void TearDown() override {
    unsetenv("TIDALIX_TRANSCRIPT");
    unsetenv(platform::kUnconfinedVariable);
  }
  // A command line of the machine that runs a shell script (the host's shell copied in as
  // C:\Tools\SH.EXE) trying each command, and writing "NAME done" or "NAME refused" to
  // C:\report.txt and what the refusals said to C:\said.txt.
  std::string Script(const std::vector<std::pair<std::string, std::string>>& tries) {
    m_.MakeFolder("C:\\Tools");
    fs::copy_file("/bin/sh", m_.Host("C:\\Tools\\SH.EXE"), fs::copy_options::overwrite_existing);
    // The shell that runs the script expands $TIDALIX_MACHINE, so the child must have that
    // variable in its environment.
    std::string s = "#!/bin/sh\nr=\"$TIDALIX_MACHINE/drive_c/report.txt\"\n";
    // Each command is the condition of an if, so a refused one does not end the script and the
    // report has one line per try, in order. {"run a host program", "/bin/true"} appends "run a
    // host program done". Names stand inside single quotes in the script and so must not contain
    // one.
    for (const auto& [name, command] : tries)
      s += "if " + command + " 2>>\"$TIDALIX_MACHINE/drive_c/said.txt\"; then echo '" + name +
           " done' >> \"$r\"; else echo '" + name + " refused' >> \"$r\"; fi\n";
    m_.Write("C:\\Tools\\probe.sh", s);
    // The program is named by its machine path, for CreateProcessA; the script by its host path,
    // because the shell that opens it is a host program.
    return "C:\\Tools\\SH.EXE " + m_.Host("C:\\Tools\\probe.sh");
  }
  // A missing report reads as empty, so a program that never ran can be compared like any other.
  std::string Report() { return m_.Exists("C:\\report.txt") ? m_.Read("C:\\report.txt") : ""; }

  TempMachine m_;
  std::string outside_, transcript_;
};

TEST_F(Sandbox, AChildAndItsOwnChildrenReachOnlyTheMachineTheSystemAndTheTranscript) {
  struct Case {
    const char* name;
    std::string command;
    const char* outcome;
  } cases[] = {
      {"write in the machine", "echo x > \"$TIDALIX_MACHINE/drive_c/made.txt\"", "done"},
      {"make a folder in the machine", "mkdir \"$TIDALIX_MACHINE/drive_c/New\"", "done"},
      {"read a system file", "cat /etc/passwd > /dev/null", "done"},
      {"read a file of /etc the C library never needs", "cat /etc/hostname > /dev/null", "refused"},
      {"run a host program", "/bin/true", "done"},
      {"append to the transcript", "echo '{}' >> '" + transcript_ + "'", "done"},
      {"write beside the machine", "echo x > '" + outside_ + "/escaped.txt'", "refused"},
      {"write beside the transcript", "echo x > '" + transcript_ + ".2'", "refused"},
      {"read the folder around the machine", "ls '" + outside_ + "' > /dev/null", "refused"},
      {"make a folder beside the machine", "mkdir '" + outside_ + "/New'", "refused"},
      {"a child writing beside the machine", "sh -c \"echo x > '" + outside_ + "/child.txt'\"", "refused"},
      {"write in the temporary folder", "echo x > /tmp/tidalix-sandbox-escape-$$", "refused"},
  };
  // The script and the expected report come from the same table, so a new case needs only its row.
  // Comparing the whole text also catches a script that stopped early or ran a try twice.
  std::vector<std::pair<std::string, std::string>> tries;
  std::string expected;
  for (const Case& c : cases) {
    tries.emplace_back(c.name, c.command);
    expected += std::string(c.name) + " " + c.outcome + "\n";
  }
  std::string probe = Script(tries);
  DWORD error = 0;
  ASSERT_TRUE(RunToEnd(probe, &error)) << error;
  EXPECT_EQ(Report(), expected);
  // Each refusal is the kernel's EACCES.
  std::string said = m_.Read("C:\\said.txt");
  EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
  // Looked at from outside the sandbox, so the outcome does not rest on the shell's report alone.
  EXPECT_FALSE(fs::exists(outside_ + "/escaped.txt"));
  EXPECT_FALSE(fs::exists(outside_ + "/child.txt"));
  EXPECT_FALSE(fs::exists(transcript_ + ".2"));
  EXPECT_FALSE(fs::exists(outside_ + "/New"));
  // The whole content is compared: the file holds the child's one line and nothing else.
  std::ifstream in(transcript_);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "{}\n");
}

TEST_F(Sandbox, WhereTheKernelCannotConfineOnlyTidalixUnconfinedLetsAProgramStart) {
  std::string probe = Script({{"write beside the machine", "echo x > '" + outside_ + "/escaped.txt'"}});
  // The order matters. The unset case relies on SetUp having cleared the variable, so it comes
  // first; the "1" case leaves a report behind, which would spoil the empty report a refused case
  // expects, so it comes last.
  struct Case {
    const char* unconfined;  // TIDALIX_UNCONFINED, nullptr: not set
    bool starts;
  } cases[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unconfined ? c.unconfined : "(unset)");
    if (c.unconfined) setenv(platform::kUnconfinedVariable, c.unconfined, 1);
    // Makes the sandbox's entry in the host-call table fail once, so PrepareSandbox gives up
    // before it asks the kernel anything.
    platform::FailNthCall(platform::HC_SANDBOX, 1);
    DWORD error = 0xdeadbeef;
    bool started = RunToEnd(probe, &error);
    // Reset before the checks, so the failure cannot reach a later start.
    platform::ResetHostCalls();
    EXPECT_EQ(started, c.starts);
    if (!c.starts) {
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
      EXPECT_EQ(Report(), "");
      continue;
    }
    // Started unconfined, the program has the rights of whoever started it.
    EXPECT_EQ(Report(), "write beside the machine done\n");
    EXPECT_TRUE(fs::exists(outside_ + "/escaped.txt"));
  }
  // And where the kernel can, the same program is confined whatever the variable says.
  fs::remove(outside_ + "/escaped.txt");
  // The script appends to its report, so the old line has to go before the next run. The variable
  // is still "1" from the last case, which is what this part needs.
  fs::remove(m_.Host("C:\\report.txt"));
  DWORD error = 0;
  ASSERT_TRUE(RunToEnd(probe, &error));
  EXPECT_EQ(Report(), "write beside the machine refused\n");
  EXPECT_FALSE(fs::exists(outside_ + "/escaped.txt"));
}

TEST_F(Sandbox, AChildReachesNoOtherTerminalProcessOrEnvironmentOfTheUserAndHoldsNoRightOfRoot) {
  platform::testing::UserNeighbours other;
  ASSERT_TRUE(other.ok()) << std::strerror(errno);
  m_.Write("C:\\mine.txt", "x");
  std::string mine = m_.Host("C:\\mine.txt");
  // An ordinary user may not give files away in any case, so the owner is checked further down
  // only when the test runs as root.
  bool root = geteuid() == 0;
  // Different layers answer here: the terminal has no Landlock rule, the signal leaves the scope,
  // and the starter's /proc entry belongs to a process outside the sandbox. Landlock has no right
  // for chown, so that try depends on the capabilities having been dropped.
  std::string probe = Script({
      {"write another terminal", "echo x > " + other.terminal()},
      {"signal another process", "kill -TERM " + std::to_string(other.process())},
      {"read the environment of its starter", "cat /proc/$PPID/environ > /dev/null"},
      {"give a file away", "chown 1 '" + mine + "'"},
  });
  DWORD error = 0;
  ASSERT_TRUE(RunToEnd(probe, &error)) << error;
  EXPECT_EQ(Report(),
            "write another terminal refused\nsignal another process refused\n"
            "read the environment of its starter refused\ngive a file away refused\n");
  EXPECT_FALSE(other.TerminalWritten()) << "the other terminal was written";
  EXPECT_TRUE(other.ProcessAlive()) << "the other process was ended";
  struct stat st;
  ASSERT_EQ(stat(mine.c_str(), &st), 0);
  if (root) {
    EXPECT_EQ(st.st_uid, 0u) << "root's right to give files away stayed";
  }
}

// Whether two descriptors are one open ruleset: rules made once and handed out again.
bool SameRuleset(int a, int b) { return syscall(SYS_kcmp, getpid(), getpid(), KCMP_FILE, a, b) == 0; }

TEST_F(Sandbox, TheRulesAreMadeOnceAndAgainWhenAnyOfThemWouldComeOutOtherwise) {
  TempMachine other;
  std::ofstream(transcript_).flush();
  struct Case {
    const char* change;
    std::function<void()> make;
    std::vector<std::string> readable;
    bool same;
  } cases[] = {
      {"nothing", [] {}, {}, true},
      {"the transcript replaced by another file",
       [&] {
         // The path and its rights stay the same, so the grants compare equal; only the file's
         // identity can show that the kept rule belongs to the removed file.
         fs::remove(transcript_);
         std::ofstream(transcript_).flush();
       },
       {},
       false},
      {"no transcript named", [] { unsetenv("TIDALIX_TRANSCRIPT"); }, {}, false},
      {"another machine", [&] { ASSERT_TRUE(platform::UseMachine(other.root())); }, {}, false},
      {"the machine folder made anew at its path",
       [&] {
         // Same path, new folder: again only the identity differs. The old folder is kept aside to
         // be put back after the case.
         fs::rename(m_.root(), m_.root() + ".moved");
         fs::create_directory(m_.root());
       },
       {},
       false},
      {"another folder to read", [] {}, {outside_}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Every case starts from the same transcript and machine, since the one before may have
    // changed either.
    setenv("TIDALIX_TRANSCRIPT", transcript_.c_str(), 1);
    ASSERT_TRUE(platform::UseMachine(m_.root()));
    std::string why;
    // This call leaves its ruleset as the kept one, and the call after the change has to decide
    // whether it still holds.
    int first = platform::PrepareSandbox({}, &why);
    ASSERT_GE(first, 0) << why;
    c.make();
    int second = platform::PrepareSandbox(c.readable, &why);
    ASSERT_GE(second, 0) << why;
    // Descriptors duplicated with fcntl share one open file, which kcmp reports as equal; a
    // ruleset made anew is another file, even if its rules were alike.
    EXPECT_EQ(SameRuleset(first, second), c.same);
    close(first);
    close(second);
    if (fs::exists(m_.root() + ".moved")) {
      fs::remove(m_.root());
      fs::rename(m_.root() + ".moved", m_.root());
    }
  }
  setenv("TIDALIX_TRANSCRIPT", transcript_.c_str(), 1);
  ASSERT_TRUE(platform::UseMachine(m_.root()));

  // A child started after the transcript was replaced may write the new file.
  std::string probe = Script({{"append to the transcript", "echo '{}' >> '" + transcript_ + "'"}});
  DWORD error = 0;
  ASSERT_TRUE(RunToEnd(probe, &error)) << error;
  // The first run left rules for the old transcript. Handing those out again would refuse the
  // append to the new file of the same name.
  fs::remove(transcript_);
  std::ofstream(transcript_).flush();
  fs::remove(m_.Host("C:\\report.txt"));
  ASSERT_TRUE(RunToEnd(probe, &error)) << error;
  EXPECT_EQ(Report(), "append to the transcript done\n");
  std::ifstream in(transcript_);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "{}\n");
}

TEST(SandboxRules, AKernelThatLacksARightTheSandboxNeedsIsToldByName) {
  // The bits are written out instead of taken from the headers: plain is bits 0 to 14, the rights
  // up to truncation, and ioctl is bit 15. tcp is 3, bind (1) and connect (2) together, so an
  // offer of 1 lacks connect and the pair is named as missing.
  const unsigned long long plain = (1ULL << 15) - 1, ioctl = 1ULL << 15, tcp = 3, abstract = 1, signal = 2;
  struct Case {
    platform::LandlockRights offered;
    const char* missing;
  } cases[] = {
      {{plain | ioctl | (1ULL << 16), tcp | 12, abstract | signal}, ""},
      {{plain | ioctl, tcp, abstract | signal}, ""},
      {{plain | ioctl, tcp, abstract}, "signals"},
      {{plain | ioctl, tcp, 0}, "abstract unix sockets and signals"},
      {{plain, 0, 0}, "device ioctls, TCP bind and connect, abstract unix sockets and signals"},
      {{plain | ioctl, 1, abstract | signal}, "TCP bind and connect"},
      {{(1ULL << 13) - 1, 0, 0},
       "every file-system right up to truncation, device ioctls, TCP bind and connect, abstract unix sockets and "
       "signals"},
  };
  // Bits beyond the needed ones, as in the first case, change nothing. With both scopes gone, the
  // words are first joined as "abstract unix sockets, signals", then the last comma, at offset 21,
  // is replaced by " and ".
  for (const Case& c : cases) EXPECT_EQ(platform::MissingRights(c.offered), c.missing);
  // What this kernel offers is what the sandbox was built for.
  EXPECT_EQ(platform::MissingRights(platform::OfferedRights()), "");
}

TEST(SandboxRules, WithoutAMachineThereAreNone) {
  // The machine is checked before the kernel is asked, so this gives the same answer on a kernel
  // without Landlock.
  platform::ForgetMachine();
  std::string why;
  EXPECT_EQ(platform::PrepareSandbox({}, &why), -1);
  EXPECT_EQ(why, "no machine");
}

}  // namespace
