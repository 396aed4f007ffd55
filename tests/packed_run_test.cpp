// SPDX-License-Identifier: MIT
// A packed uninstaller run as a process of a fresh machine with scripted answers: what the
// screen shows (the transcript), what goes, what stays, and the exit status of each outcome.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e.h"

namespace {
using nlohmann::json;
using platform::testing::TempMachine;

// Builds a packed uninstaller inside a temporary machine, runs it as a real host process and
// judges it by exit status, recorded boxes and the files left. Scripted answers, the transcript
// path and the machine's root reach the process through environment variables, so no test needs a
// person or a screen. The fixture's tests place an executable at this path first, by packing or by
// writing raw bytes, and then run it. The tests outside the fixture start bare programs that find
// no machine and check the one line they print.
constexpr char kExe[] = "C:\\App\\UNINST.EXE";

class PackedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw string keeps both backslashes of the folder, so the JSON parser reads them as one:
    // C:\App.
    manifest_ = dir_.Write("app.json", R"({"product": "App", "installFolder": "C:\\App", "uninstaller": "UNINST.EXE",
      "uninstallKey": "App", )" + e2e::EnglishTexts("App") +
                                           R"(,
      "files": [{"folder": ".", "name": "APP.EXE", "source": "app.exe"}]})");
    dir_.Write("app.exe", "app");
    // Put in place directly, without an install, so that an uninstall has a file to remove.
    machine_.Write("C:\\App\\APP.EXE", "app");
    // Beside the machine's root rather than under it, so the record is no part of the tree being
    // uninstalled.
    transcript_ = machine_.root() + "/../transcript.jsonl";
  }

  void Pack() {
    auto r = e2e::Tidalix({"pack", manifest_, "--out", kExe, "--machine", machine_.root()});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  }

  // Answers are separated by commas and used in the order the boxes appear: "OK,OK" confirms the
  // removal and then closes the completion box. A silent run passes an empty string, since it
  // shows no box.
  e2e::RunResult RunExe(const std::string& answers, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {machine_.Host(kExe)};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::testing::Run(
        argv,
        {{"TIDALIX_ANSWERS", answers}, {"TIDALIX_TRANSCRIPT", transcript_}, {"TIDALIX_MACHINE", machine_.root()}});
  }

  // One JSON object per line, in the order shown, so index 0 is the first box. A malformed line
  // throws out of json::parse and fails the test.
  std::vector<json> Transcript() {
    std::vector<json> boxes;
    for (const std::string& line : platform::testing::ReadLines(transcript_)) boxes.push_back(json::parse(line));
    return boxes;
  }

  // Polls because the batch file does the deleting apart from the uninstaller, so the files may
  // still be there when RunExe returns. Both the executable and its folder must be gone.
  bool SelfDeleted() {
    return platform::testing::WaitUntil([&] { return !machine_.Exists(kExe) && !machine_.Exists("C:\\App"); });
  }

  e2e::ManifestDir dir_;
  std::string manifest_;
  TempMachine machine_;
  std::string transcript_;
};

// The registry's engine is read from the disk only by a run that uses the registry: a start
// answered Cancel ends without it; an uninstall loads it.
TEST_F(PackedRun, OnlyARunThatUsesTheRegistryLoadsItsEngine) {
  Pack();
  // Does not go through RunExe because it needs LD_DEBUG, which makes the dynamic loader report
  // each library it opens on standard error.
  auto run = [&](const std::string& answers) {
    return platform::testing::Run(
        {machine_.Host(kExe)},
        {{"TIDALIX_ANSWERS", answers}, {"TIDALIX_MACHINE", machine_.root()}, {"LD_DEBUG", "files"}});
  };
  auto cancelled = run("CANCEL");
  EXPECT_EQ(cancelled.status, 0) << e2e::Describe(cancelled);
  // Proves that the loader's report was captured; without it, the absence check that follows would
  // also pass on empty output.
  EXPECT_NE(cancelled.err.find("file=libc.so.6"), std::string::npos) << "the loader tells what it loads";
  EXPECT_EQ(cancelled.err.find("libsqlite3"), std::string::npos) << cancelled.err;
  // Runs the same packed file again, which works because the cancelled run left it in place.
  auto confirmed = run("OK,OK");
  EXPECT_EQ(confirmed.status, 0) << e2e::Describe(confirmed);
  EXPECT_NE(confirmed.err.find("file=libsqlite3.so.0"), std::string::npos) << confirmed.err;
  EXPECT_FALSE(machine_.Exists("C:\\App\\APP.EXE"));
}

TEST_F(PackedRun, ConfirmedRemovesAndDeletesItselfThroughTheBatchFile) {
  Pack();
  auto r = RunExe("OK,OK");
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  std::vector<json> boxes = Transcript();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]["kind"], "messagebox");
  EXPECT_EQ(boxes[0]["owner"], true);
  EXPECT_EQ(boxes[0]["caption"], "App Setup");
  EXPECT_EQ(boxes[0]["text"], "Remove App?");
  EXPECT_EQ(boxes[0]["style"], 0x41);
  EXPECT_EQ(boxes[0]["answer"], 1);
  EXPECT_EQ(boxes[1]["owner"], true);
  EXPECT_EQ(boxes[1]["text"], "App is gone.");
  EXPECT_EQ(boxes[1]["style"], 0x40);
  EXPECT_FALSE(machine_.Exists("C:\\App\\APP.EXE"));
  EXPECT_TRUE(SelfDeleted()) << "the batch file did not remove the uninstaller and its folder";
  // The batch file lies in the drive's root, outside the folder it removes, and is still there
  // afterwards.
  EXPECT_TRUE(machine_.Exists("C:\\Delme.bat"));
}

TEST_F(PackedRun, CancelledOrSilentRemovesNothingOrEverythingAndLeavesNoBatchFile) {
  // The last three rows show that the silent switch takes a slash or a dash, an x in either case,
  // and further letters after it.
  struct {
    const char* answers;
    std::vector<std::string> args;
    size_t boxes;
    bool removed;
  } cases[] = {{"CANCEL", {}, 1, false},
               {"ESC", {}, 1, false},
               {"", {"/x"}, 0, true},
               {"", {"-X"}, 0, true},
               {"", {"/Xtra"}, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.answers) + (c.args.empty() ? "" : " " + c.args[0]));
    // Each round restores what an earlier one changed. A silent round removes APP.EXE, and a
    // transcript left by the ESC round would give the first silent round one box where it expects
    // none.
    machine_.Write("C:\\App\\APP.EXE", "app");
    std::remove(transcript_.c_str());
    Pack();
    auto r = RunExe(c.answers, c.args);
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    std::vector<json> boxes = Transcript();
    EXPECT_EQ(boxes.size(), c.boxes);
    // Silent rounds have no first box to look at. For the others, CANCEL and ESC must both be
    // recorded as answer 2, where OK is recorded as 1.
    if (c.boxes) {
      EXPECT_EQ(boxes[0]["answer"], 2);
    }
    EXPECT_EQ(machine_.Exists("C:\\App\\APP.EXE"), !c.removed);
    // Holds for the silent rounds too: they remove the product's file but leave the uninstaller
    // itself, and so its folder.
    EXPECT_TRUE(machine_.Exists(kExe));
    EXPECT_FALSE(machine_.Exists("C:\\Delme.bat"));
  }
}

TEST_F(PackedRun, WithoutABlockItEndsWithMinusOneAndShowsNothing) {
  std::string remover;
  std::ifstream in(e2e::Bin("remover"), std::ios::binary);
  remover.assign(std::istreambuf_iterator<char>(in), {});
  // A file that could not be opened reads as an empty string, which would make the later checks
  // meaningless.
  ASSERT_FALSE(remover.empty());
  machine_.Write(kExe, remover);
  chmod(machine_.Host(kExe).c_str(), 0755);
  auto r = RunExe("OK,OK");
  // An exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EQ(r.status, 255) << e2e::Describe(r);
  EXPECT_TRUE(Transcript().empty());
  EXPECT_TRUE(machine_.Exists("C:\\App\\APP.EXE"));
}

TEST_F(PackedRun, ADamagedBlockIsReportedWithTheExecutablesPathAndNoOwner) {
  Pack();
  // Cut the TAG_END chunk off: every other chunk still reads, the stream has no end.
  std::string packed = machine_.Read(kExe);
  // The chunk cut off is the last 8 bytes of the file. The chunk with the texts survives, which is
  // why the box can still show the product's own caption and message.
  machine_.Write(kExe, packed.substr(0, packed.size() - 8));
  // The file has just been rewritten, so its execute permission is set again before the run.
  chmod(machine_.Host(kExe).c_str(), 0755);
  auto r = RunExe("OK,OK");
  EXPECT_EQ(r.status, 255) << e2e::Describe(r);
  std::vector<json> boxes = Transcript();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["owner"], false);
  EXPECT_EQ(boxes[0]["caption"], "App Setup");
  EXPECT_EQ(boxes[0]["text"], "Bad uninstall data in C:\\App\\UNINST.EXE.");
  EXPECT_EQ(boxes[0]["style"], 0x40);
  EXPECT_TRUE(machine_.Exists("C:\\App\\APP.EXE"));
  // The dump places the same fault.
  auto d = e2e::Tidalix({"dump", "--machine", machine_.root(), kExe});
  EXPECT_EQ(d.status, 2) << e2e::Describe(d);
  EXPECT_NE(d.out.find("without TAG_END"), std::string::npos) << d.out;
}

TEST(OutsideAMachine, ExitsWith120AndOneLineOnStandardError) {
  e2e::ManifestDir dir;
  std::string exe = dir.dir() + "/REMOVER.EXE";
  std::filesystem::copy_file(e2e::Bin("remover"), exe);
  // The value "\x01unset" asks Run to take the variable out of the environment, which differs from
  // setting it to an empty string.
  auto r = platform::testing::Run({exe}, {{"TIDALIX_MACHINE", "\x01unset"}, {"TIDALIX_ANSWERS", "OK"}});
  EXPECT_EQ(r.status, 120) << e2e::Describe(r);
  EXPECT_TRUE(r.out.empty());
  ASSERT_FALSE(r.err.empty());
  // The first newline being the last character means exactly one complete line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// TIDALIX_MACHINE, when set, is the only place a program looks: a folder that is no machine
// leaves it outside any, even when its executable lives in one. The one line names the cause.
TEST(OutsideAMachine, TheLineTellsWhereTheProgramLooked) {
  TempMachine inside;
  e2e::ManifestDir dir;
  // Has a code page but no platform, so the file is found and then rejected, unlike the "empty"
  // folder, which is never created.
  dir.Write("broken/machine.ini", "[machine]\ncodepage=1252\n");
  // This copy lives in a valid machine, so a fallback to the executable's own location would
  // succeed and the test would notice.
  std::string exe = inside.Host("C:\\REMOVER.EXE");
  std::filesystem::copy_file(e2e::Bin("remover"), exe);
  std::string cmd = inside.Host("C:\\WINNT\\System32\\CMD.EXE");
  std::string outside = dir.dir() + "/REMOVER.EXE";
  std::filesystem::copy_file(e2e::Bin("remover"), outside);
  struct {
    std::string program;
    std::string machine;  // TIDALIX_MACHINE
    std::string says;
  } cases[] = {
      {exe, dir.dir() + "/empty", "TIDALIX_MACHINE names no machine: " + dir.dir() + "/empty: no machine.ini"},
      {exe, dir.dir() + "/broken",
       "TIDALIX_MACHINE names no machine: " + dir.dir() + "/broken/machine.ini: no platform"},
      {cmd, dir.dir() + "/empty", "TIDALIX_MACHINE names no machine: " + dir.dir() + "/empty: no machine.ini"},
      {outside, "\x01unset", "no machine.ini above it and TIDALIX_MACHINE unset"},
  };
  for (const auto& c : cases) {
    // The arguments matter to CMD.EXE, which would print "hi" if it got as far as running the
    // command; the empty output shows that it stopped before that.
    auto r = platform::testing::Run({c.program, "/c", "echo hi"},
                                    {{"TIDALIX_MACHINE", c.machine}, {"TIDALIX_ANSWERS", "OK"}});
    EXPECT_EQ(r.status, 120) << c.program << "\n" << e2e::Describe(r);
    EXPECT_TRUE(r.out.empty()) << c.program << "\n" << r.out;
    // Compares the whole of standard error, so the line must begin with the host path the program
    // was started by and nothing may follow it.
    EXPECT_EQ(r.err, c.program + ": not inside a machine (" + c.says + ")\n") << c.program;
  }
}

}  // namespace
