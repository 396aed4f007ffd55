// SPDX-License-Identifier: MIT
// The uninstall of the sample product where what it would rely on cannot be read or done: a
// shared count in a key it may not open, a desktop whose path cannot be read, an uninstaller
// that is read-only. It removes nothing it cannot prove it may, and a read-only uninstaller still
// goes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e.h"

namespace {
using nlohmann::json;
using platform::testing::TempMachine;

class NoGuess : public ::testing::TestWithParam<bool> {
 protected:
  NoGuess() : machine_(Options()) {}
  platform::MachineOptions Options() const {
    platform::MachineOptions o;
    o.nt = GetParam();
    return o;
  }
  bool nt() const { return GetParam(); }
  std::string System() const { return nt() ? "C:\\WINNT\\System32" : "C:\\WINDOWS\\SYSTEM"; }
  std::string Desktop() const { return nt() ? "C:\\WINNT\\Profiles\\User\\Desktop" : "C:\\WINDOWS\\Desktop"; }
  std::string Interpreter() const { return nt() ? "CMD.EXE" : "COMMAND.COM"; }

  void Install(const std::string& product) {
    auto r = e2e::Tidalix({"install", e2e::Samples() + "/" + product + "/manifest.json", "--machine", machine_.root()});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  }
  e2e::RunResult Uninstall(const std::string& answers) {
    return e2e::Tidalix({"uninstall", machine_.root(), "Sample Tools"},
                        {{"TIDALIX_ANSWERS", answers}, {"TIDALIX_TRANSCRIPT", transcript_}});
  }
  void Import(const std::string& body) {
    std::string file = machine_.root() + "/../keys.reg";
    std::ofstream(file) << "REGEDIT4\r\n\r\n" << body;
    auto r = e2e::Tidalix({"reg", "import", machine_.root(), file});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const std::string& line : platform::testing::ReadLines(transcript_)) {
      json j = json::parse(line, nullptr, false);
      if (j.is_object() && j.value("kind", "") == "messagebox") texts.push_back(j.value("text", ""));
    }
    return texts;
  }
  // Whether the batch got past its loop: its interpreter's log holds the removal of the folder.
  bool BatchEnded(const std::string& folder) {
    for (const std::string& line : platform::testing::ReadLines(machine_.root() + "/log/" + Interpreter() + ".jsonl")) {
      json j = json::parse(line, nullptr, false);
      if (j.is_object() && j.value("kind", "") == "folder" && j.value("op", "") == "remove") {
        std::string path = j.value("path", "");
        if (path.size() >= 8 && path.compare(path.size() - 8, 8, "SAMPLE~1") == 0) return true;
        if (path == folder) return true;
      }
    }
    return false;
  }

  TempMachine machine_;
  std::string transcript_ = machine_.root() + "/../transcript.jsonl";
};

// Another product still counts SAMPLESH.DLL, but the SharedDLLs key refuses to be opened for
// writing the count back: the library stays and nobody is asked whether to delete it; the
// completion names it, since its count still holds this product's use.
TEST_P(NoGuess, ASharedCountThatCannotBeOpenedKeepsTheLibraryUnasked) {
  if (!nt()) GTEST_SKIP() << "keys of a 95 registry grant every access";
  Install("other-product");
  Install("sample-product");
  auto r = e2e::Tidalix({"reg", "protect", machine_.root(),
                         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  r = Uninstall("OK,YES,OK");
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "This removes Sample Tools and all of its parts from your "
                         "computer.\nPress OK to go on, or Cancel to keep it.",
                         "Sample Tools has been removed from your computer.\n\n" + System() + "\\SAMPLESH.DLL"}));
  EXPECT_TRUE(machine_.Exists(System() + "\\SAMPLESH.DLL"));
  EXPECT_NE(e2e::Export(machine_.root()).find("SAMPLESH.DLL\"=dword:00000002"), std::string::npos);
}

// The desktop's Shell Folders value is gone, so where the desktop is cannot be read: the desktop,
// emptied of the product's shortcut, stays.
TEST_P(NoGuess, ADesktopWhosePathCannotBeReadStays) {
  Install("other-product");  // the shared library stays, unasked
  Install("sample-product");
  Import(
      "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\n"
      "\"Desktop\"=-\r\n");
  auto r = Uninstall("OK,YES,OK");
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_FALSE(machine_.Exists(Desktop() + "\\Sample Tools.lnk"));
  EXPECT_TRUE(machine_.Exists(Desktop()));
}

// An uninstaller copied from a CD is read-only: it makes itself writable before its batch needs
// to delete it, so the batch deletes it and its folder, and gets past its loop.
TEST_P(NoGuess, AReadOnlyUninstallerStillGoesAndItsBatchEnds) {
  Install("other-product");  // the shared library stays, unasked
  Install("sample-product");
  const std::string exe = "C:\\Program Files\\Sample Tools\\REMOVER.EXE";
  ASSERT_EQ(chmod(machine_.Host(exe).c_str(), 0555), 0);  // read-only, still runnable
  auto r = Uninstall("OK,YES,OK");
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_TRUE(platform::testing::WaitUntil([&] { return !machine_.Exists("C:\\Program Files\\Sample Tools"); }))
      << "the batch file did not remove the install folder";
  EXPECT_TRUE(platform::testing::WaitUntil([&] { return BatchEnded("C:\\Program Files\\Sample Tools"); }));
  EXPECT_TRUE(machine_.Exists("C:\\Delme.bat"));
}

INSTANTIATE_TEST_SUITE_P(Platforms, NoGuess, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "NT" : "Win95"; });

}  // namespace
