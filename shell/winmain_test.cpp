// SPDX-License-Identifier: MIT
// The whole sequence in-process: WinMain against a machine, answered through the scripted
// screen, observed through the transcript, the files and the registry.
#include <fstream>
#include <iterator>

#include "data/block_builder_test_util.h"
#include "platform/advapi32/regtext.h"
#include "shell/messages.h"

namespace {
using namespace blocktest;

// Each fixture test calls WinMain inside the test process and compares what is left with what
// SetUp put there: one file in the install folder, one product key, and an attached block that
// names both. Answers queues the replies before Run, and Kind then reads the boxes back out of the
// transcript. The transcript grows over a test, so the loops that count boxes empty it at the
// start of each pass. The last test stands apart and reads the built remover as plain bytes.
class WinMainTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    std::string error;
    // The key must really exist beforehand, or a later "key is gone" would prove nothing. A fatal
    // failure here also keeps the test body from running.
    ASSERT_TRUE(platform::ImportRegText(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kProductKey) + "]\n\"DisplayName\"=\"Sample\"\n", &error))
        << error;
    M().Write(std::string(kInstall) + "README.TXT", "read me");
    Attach(TypicalBlock({{".", "README.TXT", 0}}, {}, {{HKLM, kProductKey}}));
  }
  int Run(const char* commandLine) {
    // WinMain takes a writable char pointer, so the literal is copied into a string that lives
    // until the call returns.
    std::string line = commandLine;
    return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
  }
  bool ProductKeyExists() {
    HKEY key = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS) RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }
  // Not the opposite of Untouched: a run that removes the file but leaves the key fails both.
  bool Removed() { return !M().Exists(std::string(kInstall) + "README.TXT") && !ProductKeyExists(); }
  bool Untouched() { return M().Exists(std::string(kInstall) + "README.TXT") && ProductKeyExists(); }
};

TEST_F(WinMainTest, ConfirmedRunAsksOwnedByTheWindowRemovesAndReportsCompletion) {
  Answers("OK,OK");
  EXPECT_EQ(Run(""), 0);
  auto boxes = Kind("messagebox");
  // Fatal on purpose of the indexing below: with fewer than two boxes, boxes[1] would be out of
  // range.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]["owner"], true);
  EXPECT_EQ(boxes[0]["caption"], "Sample Uninstall");
  EXPECT_EQ(boxes[0]["text"], TypicalTexts()[MSG_CONFIRM]);
  EXPECT_EQ(boxes[0]["style"], MB_OKCANCEL | MB_ICONINFORMATION);
  EXPECT_EQ(boxes[0]["answer"], IDOK);
  EXPECT_EQ(boxes[1]["owner"], true);
  EXPECT_EQ(boxes[1]["text"], TypicalTexts()[MSG_DONE]);
  EXPECT_EQ(boxes[1]["style"], MB_ICONINFORMATION);
  EXPECT_TRUE(Removed());
  EXPECT_TRUE(M().Exists("C:\\Delme.bat"));  // the self-deletion was arranged
  // The run ends with everything released: a second run in this process starts afresh.
  EXPECT_EQ(UninstallData.Files, nullptr);
  EXPECT_EQ(InstallFolder, nullptr);
}

TEST_F(WinMainTest, RefusedConfirmationRemovesNothing) {
  // Cancel, and a box that fails (the answer list used up), both count as a refusal.
  for (const char* answers : {"CANCEL", "CLOSE", ""}) {
    SCOPED_TRACE(answers);
    // Opening with trunc and dropping the stream at once empties the transcript, so the count of 1
    // covers this pass alone.
    std::ofstream(transcript_, std::ios::trunc);
    Answers(answers);
    EXPECT_EQ(Run(""), 0);
    auto boxes = Kind("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["text"], TypicalTexts()[MSG_CONFIRM]);
    EXPECT_TRUE(Untouched());
    EXPECT_TRUE(M().Exists(kExe));
    EXPECT_FALSE(M().Exists("C:\\Delme.bat"));
  }
}

TEST_F(WinMainTest, SilentRunShowsNoBoxAndRemoves) {
  // Either switch character, either case, a switch that is not the first, and letters after the x
  // must all give a silent run.
  for (const char* line : {"/x", "-X", "/a /Xtra"}) {
    SCOPED_TRACE(line);
    // The pass before removed the file and the key, so both are put back; otherwise Removed would
    // hold without any work done.
    M().Write(std::string(kInstall) + "README.TXT", "read me");
    std::string error;
    ASSERT_TRUE(
        platform::ImportRegText("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kProductKey) + "]\n", &error));
    std::ofstream(transcript_, std::ios::trunc);
    EXPECT_EQ(Run(line), 0);
    EXPECT_TRUE(Kind("messagebox").empty());
    EXPECT_TRUE(Removed());
    EXPECT_FALSE(M().Exists("C:\\Delme.bat"));  // no self-deletion in a silent run
  }
}

TEST_F(WinMainTest, NoBlockEndsWithMinusOneAndShowsNothing) {
  // Takes back what Attach arranged in SetUp: with an Offset of 0 the run finds no block.
  DataLocator.Offset = 0;
  Answers("OK,OK");
  EXPECT_EQ(Run(""), -1);
  EXPECT_TRUE(Transcript().empty());
  EXPECT_TRUE(Untouched());
}

TEST_F(WinMainTest, DamagedBlockIsReportedWithoutOwnerAndEndsWithMinusOne) {
  std::string block = TypicalBlock({{".", "README.TXT", 0}}, {}, {});
  Attach(block.substr(0, block.size() - 8));  // TAG_END cut off
  // The silent switch does not suppress this box; both command lines must show it.
  for (const char* line : {"", "/x"}) {
    SCOPED_TRACE(line);
    std::ofstream(transcript_, std::ios::trunc);
    Answers("OK");
    EXPECT_EQ(Run(line), -1);
    auto boxes = Kind("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["owner"], false);
    EXPECT_EQ(boxes[0]["caption"], "Sample Uninstall");
    EXPECT_EQ(boxes[0]["text"], "The uninstall information in " + std::string(kExe) + " is damaged.");
    EXPECT_EQ(boxes[0]["style"], MB_ICONINFORMATION);
    EXPECT_TRUE(Untouched());
  }
}

TEST_F(WinMainTest, WindowClassOrWindowFailingEndsWithMinusOne) {
  Answers("OK,OK");
  // The class name already taken: registration fails.
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TidalixClass";
  // The class is registered under the same name and instance in this very process, which is what
  // makes the registration inside WinMain fail.
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(Run(""), -1);
  // The name has to be free again before the second half, or that run would stop at the
  // registration and never reach the window.
  UnregisterClassA("TidalixClass", GetModuleHandleA(nullptr));
  EXPECT_TRUE(Kind("messagebox").empty());
  EXPECT_TRUE(Untouched());

  platform::FailNthCall(platform::HC_WINDOW, 1);
  EXPECT_EQ(Run(""), -1);
  EXPECT_TRUE(Kind("messagebox").empty());
  EXPECT_TRUE(Untouched());
}

TEST_F(WinMainTest, NoMemoryForThePathBuffersEndsTheRunAtOnce) {
  Answers("OK,OK");
  // The status is kept in a variable so that the failure can be switched off before the checks.
  // Unlike a missing block or window, this end gives 0.
  platform::FailNthCall(platform::HC_ALLOC, 1, true);
  int status = Run("");
  platform::FailNthCall(platform::HC_ALLOC, 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Transcript().empty());
  EXPECT_TRUE(Untouched());
  EXPECT_EQ(WorkPath, nullptr);
}

TEST(RemoverImage, HoldsTheLocatorMarkerExactlyOnce) {
  std::ifstream in(platform::testing::BinDir() + "/remover", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string marker = std::string("wwgT") + ")H";
  size_t count = 0;
  // The search resumes one character past each hit, so overlapping copies would be counted as
  // well.
  for (size_t at = image.find(marker); at != std::string::npos; at = image.find(marker, at + 1)) ++count;
  EXPECT_EQ(count, 1u);
  // The Offset right behind it is 0: the built program carries no block.
  size_t at = image.find(marker);
  // Needed before the sum below: npos + 6 wraps round to 5 and would read unrelated bytes.
  ASSERT_NE(at, std::string::npos);
  // The marker is 4 + 2 = 6 characters long, so the four bytes of the Offset begin at at + 6.
  EXPECT_EQ(image.substr(at + 6, 4), std::string(4, '\0'));
}

}  // namespace
