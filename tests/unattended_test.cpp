// SPDX-License-Identifier: MIT
// The unattended uninstall (/S) of the sample product on fresh machines of both platforms: no box
// at all (an empty answer list fails any box), the write-protected README.TXT goes, a shared
// library whose count reaches zero stays, the exit code tells whether anything listed stayed,
// and the run's own log file (/LOG=) holds a line for each of these.
#include <gtest/gtest.h>

#include "tests/e2e.h"
#include "windows.h"

namespace {
using platform::testing::TempMachine;

constexpr char kFolder[] = "C:\\Program Files\\Sample Tools";
constexpr char kExe[] = "C:\\Program Files\\Sample Tools\\REMOVER.EXE";

class Unattended : public ::testing::TestWithParam<bool> {
 protected:
  Unattended() : machine_(Options()) {}
  platform::MachineOptions Options() const {
    platform::MachineOptions o;
    o.nt = GetParam();
    return o;
  }
  std::string System() const { return GetParam() ? "C:\\WINNT\\System32" : "C:\\WINDOWS\\SYSTEM"; }

  void Install(const std::string& product) {
    auto r = e2e::Tidalix({"install", e2e::Samples() + "/" + product + "/manifest.json", "--machine", machine_.root()});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  }
  // Runs the installed uninstaller with `args` and no answer at all: any box would fail.
  e2e::RunResult Run(const std::vector<std::string>& args, const std::string& answers = "") {
    std::vector<std::string> argv = {machine_.Host(kExe)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::remove(transcript_.c_str());
    return platform::testing::Run(
        argv,
        {{"TIDALIX_ANSWERS", answers}, {"TIDALIX_TRANSCRIPT", transcript_}, {"TIDALIX_MACHINE", machine_.root()}});
  }
  // The boxes and dialogs the screen showed (the transcript also records broadcasts).
  std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const std::string& line : platform::testing::ReadLines(transcript_))
      if (line.find("\"kind\":\"broadcast\"") == std::string::npos) boxes.push_back(line);
    return boxes;
  }
  std::vector<std::string> Log(const std::string& path = "C:\\UNINST.LOG") {
    std::vector<std::string> lines;
    std::string text = machine_.Exists(path) ? machine_.Read(path) : "";
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the log ends within a line";
    return lines;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  static std::string All(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }

  TempMachine machine_;
  std::string transcript_ = machine_.root() + "/../transcript.jsonl";
};

// Alone on the machine, Sample Tools counts SAMPLESH.DLL down to zero: it stays, with its count
// at 0, and the exit code says that something listed stayed. Everything else goes, the
// write-protected README.TXT too, and the batch file removes the uninstaller and its folder.
TEST_P(Unattended, ShowsNoBoxKeepsASharedFileAtZeroAndSaysSo) {
  Install("sample-product");
  auto r = Run({"/S", "/LOG=C:\\UNINST.LOG"});
  EXPECT_EQ(r.status, 1) << e2e::Describe(r);
  EXPECT_TRUE(Boxes().empty()) << "a box was shown";
  const std::string dll = System() + "\\SAMPLESH.DLL";
  EXPECT_TRUE(machine_.Exists(dll));
  EXPECT_NE(e2e::Export(machine_.root()).find("SAMPLESH.DLL\"=dword:00000000"), std::string::npos);
  EXPECT_FALSE(machine_.Exists(std::string(kFolder) + "\\README.TXT"));
  EXPECT_FALSE(machine_.Exists(std::string(kFolder) + "\\TOOL.EXE"));
  EXPECT_TRUE(platform::testing::WaitUntil([&] { return !machine_.Exists(kFolder); }))
      << "the batch did not remove the uninstaller and its folder";
  std::vector<std::string> log = Log();
  EXPECT_TRUE(Has(log, "removed C:\\Program Files\\Sample Tools\\README.TXT (write-protected)")) << All(log);
  EXPECT_TRUE(Has(log, "removed C:\\Program Files\\Sample Tools\\TOOL.EXE")) << All(log);
  EXPECT_TRUE(Has(log, "kept " + dll + " (shared, no other program counted; kept since nobody was asked)")) << All(log);
  EXPECT_TRUE(Has(log, "removed key HKEY_LOCAL_MACHINE\\Software\\Sample Tools")) << All(log);
  EXPECT_TRUE(Has(log, "removed folder C:\\Program Files\\Sample Tools\\Help")) << All(log);
  EXPECT_TRUE(Has(log, "later the program and its folder (by the batch file, once the program has ended)")) << All(log);
}

// With Other Product still counting SAMPLESH.DLL, everything listed that should go went: exit 0,
// the DLL staying for the other product is logged but is no reason for another code.
TEST_P(Unattended, ExitsWithZeroWhenEverythingListedWent) {
  Install("other-product");
  Install("sample-product");
  for (const char* s : {"/S", "-s"}) {
    SCOPED_TRACE(s);
    auto r = Run({s, "/LOG=C:\\UNINST.LOG"});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_TRUE(Boxes().empty()) << "a box was shown";
    std::vector<std::string> log = Log();
    EXPECT_TRUE(Has(log, "kept " + System() + "\\SAMPLESH.DLL (shared: another program uses it)")) << All(log);
    EXPECT_TRUE(platform::testing::WaitUntil([&] { return !machine_.Exists(kFolder); }));
    Install("sample-product");
  }
}

// A file in use stays, and so says the code; the log file may be named in quotes. An /X run
// logs what it asked and the answer, and its exit code stays 0.
TEST_P(Unattended, AFileInUseStaysAndAnXRunLogsItsAnswers) {
  Install("other-product");
  Install("sample-product");
  const std::string tool = std::string(kFolder) + "\\TOOL.EXE";
  machine_.MakeFolder("C:\\My Logs");
  HANDLE held = CreateFileA(tool.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The command line reads /S /LOG="C:\My Logs\un.log", as a deployment tool would write it.
  auto r = Run({"/S", "/LOG=\"C:\\My", "Logs\\un.log\""});
  CloseHandle(held);
  EXPECT_EQ(r.status, 1) << e2e::Describe(r);
  EXPECT_TRUE(Boxes().empty()) << "a box was shown";
  EXPECT_TRUE(machine_.Exists(tool));
  std::vector<std::string> log = Log("C:\\My Logs\\un.log");
  EXPECT_TRUE(Has(log, "kept " + tool + " (in use or refused, error 32)")) << All(log);

  Install("sample-product");
  r = Run({"/X", "/LOG=C:\\UNINST.LOG"}, "YES");
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_EQ(Boxes().size(), 1u);
  log = Log();
  EXPECT_TRUE(Has(log, "asked C:\\Program Files\\Sample Tools\\README.TXT (Yes)")) << All(log);
  EXPECT_TRUE(Has(log, "removed C:\\Program Files\\Sample Tools\\README.TXT")) << All(log);
  EXPECT_FALSE(Has(log, "later the program and its folder (by the batch file, once the program has ended)"));
}

INSTANTIATE_TEST_SUITE_P(Platforms, Unattended, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "NT" : "Win95"; });

}  // namespace
