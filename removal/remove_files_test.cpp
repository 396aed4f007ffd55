// SPDX-License-Identifier: MIT
// The installed-file pass: where each entry's path lands, the shared-file counts, fonts and
// servers before the deletion, and the write-protected prompt with its answers.
#include "removal/remove_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/core/oplog.h"
#include "platform/testing/fonts.h"
#include "removal/removal_test_util.h"
#include "removal/write_protected.h"
#include "shell/messages.h"

namespace {
using namespace blocktest;

class RemoveFilesTest : public RemovalTest {
 protected:
  void ReadOnly(const std::string& windowsPath) { ::chmod(M().Host(windowsPath).c_str(), 0444); }
  std::vector<nlohmann::json> Dialogs() { return Kind("dialog"); }
};

TEST_F(RemoveFilesTest, EntryFolderResolution) {
  struct Row {
    FileRow entry;
    std::string deleted;  // the file the entry names
    std::string kept;     // a file a wrong resolution would hit instead ("" for none)
  };
  const std::string longFolder = "C:\\" + std::string(250, 'L');
  std::vector<Row> rows = {
      {{".", "A.TXT"}, In("A.TXT"), "C:\\A.TXT"},
      {{".\\SUB", "B.TXT"}, In("SUB\\B.TXT"), In("B.TXT")},
      {{".\\SUB\\DEEP", "B2.TXT"}, In("SUB\\DEEP\\B2.TXT"), In("SUB\\B2.TXT")},
      {{"..", "C.TXT"}, In("C.TXT"), "C:\\Program Files\\C.TXT"},
      {{".x", "D.TXT"}, In("D.TXT"), In("x\\D.TXT")},
      {{"C:\\Data", "E.TXT"}, "C:\\Data\\E.TXT", ""},
      {{"C:\\Data\\", "F.TXT"}, "C:\\Data\\F.TXT", ""},
      {{"", "G.TXT"}, "C:\\G.TXT", In("G.TXT")},  // relative to the current directory, C:\ here
      // Folder, separator and name would not fit the path buffer: skipped, the pass goes on.
      {{longFolder, "TOOLONG.TXT"}, "", longFolder.substr(0, 255) + "\\TOOLONG.TXT"},
  };
  std::vector<FileRow> files;
  for (const Row& r : rows) {
    files.push_back(r.entry);
    if (!r.deleted.empty()) M().Write(r.deleted, "x");
    if (!r.kept.empty()) M().Write(r.kept, "x");
  }
  Load(files);
  RemoveInstalledFiles();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry.folder + " | " + r.entry.name);
    if (!r.deleted.empty()) {
      EXPECT_FALSE(M().Exists(r.deleted));
    }
    if (!r.kept.empty()) {
      EXPECT_TRUE(M().Exists(r.kept));
    }
  }
  EXPECT_TRUE(Kind("dialog").empty());
  EXPECT_TRUE(Kind("messagebox").empty());
}

TEST_F(RemoveFilesTest, FolderEntriesRemoveOnlyEmptyFoldersWhateverTheFlags) {
  M().MakeFolder(In("EMPTY"));
  M().Write(In("FULL\\KEEP.TXT"), "x");
  M().MakeFolder("C:\\Other");
  Load({{".\\EMPTY", "", FE_SHARED | FE_FONT}, {".\\FULL", ""}, {"C:\\Other", "", FE_SELFREG}});
  RemoveInstalledFiles();
  EXPECT_FALSE(M().Exists(In("EMPTY")));
  EXPECT_TRUE(M().Exists(In("FULL\\KEEP.TXT")));
  EXPECT_FALSE(M().Exists("C:\\Other"));
  EXPECT_TRUE(Kind("messagebox").empty());  // no shared-file question for a folder entry
}

TEST_F(RemoveFilesTest, SharedFileCountByRegistryState) {
  const std::string file = In("SHARED.DLL");
  struct Row {
    const char* state;
    std::string reg;  // REGEDIT4 body that sets the state up
    bool protect;     // the key refuses full access
    bool asked;
    std::optional<uint32_t> afterYes, afterNo;  // the value afterwards
    bool goneOnYes;
  };
  const std::string value = RegQuote(file) + "=dword:";
  std::vector<Row> rows = {
      {"key missing", "[-" + std::string(kShared) + "]\n", false, true, std::nullopt, std::nullopt, true},
      // A count that is there but cannot be read proves nothing: the file stays, unasked.
      {"key refusing full access", "[" + std::string(kShared) + "]\n" + value + "00000001\n", true, false, 1u, 1u,
       false},
      {"value missing", "[" + std::string(kShared) + "]\n", false, true, std::nullopt, std::nullopt, true},
      {"count 0", "[" + std::string(kShared) + "]\n" + value + "00000000\n", false, true, std::nullopt, 0u, true},
      {"count 1", "[" + std::string(kShared) + "]\n" + value + "00000001\n", false, true, std::nullopt, 0u, true},
      {"count 3", "[" + std::string(kShared) + "]\n" + value + "00000003\n", false, false, 2u, 2u, false},
      {"count longer than four bytes", "[" + std::string(kShared) + "]\n" + RegQuote(file) + "=hex:01,00,00,00,00\n",
       false, false, std::nullopt, std::nullopt, false},
  };
  for (const Row& row : rows) {
    for (const char* answer : {"YES", "NO"}) {
      bool yes = answer[0] == 'Y';
      SCOPED_TRACE(std::string(row.state) + " answered " + answer);
      ResetTranscript();
      Reg(row.reg);
      if (row.protect) {
        std::string error;
        ASSERT_TRUE(platform::ProtectKey(kShared, &error)) << error;
      }
      M().Write(file, "dll");
      Answers(answer);
      Load({{".", "SHARED.DLL", FE_SHARED}});
      RemoveInstalledFiles();
      auto boxes = Kind("messagebox");
      if (row.asked) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0]["text"], "The following shared file is no longer used:\n" + file + "\nDelete it?");
        EXPECT_EQ(boxes[0]["style"], MB_YESNO | MB_ICONQUESTION);
      } else {
        EXPECT_TRUE(boxes.empty());
      }
      EXPECT_EQ(M().Exists(file), !(yes && row.goneOnYes));
      EXPECT_EQ(SharedCount(file), yes ? row.afterYes : row.afterNo);
      Finish();
      if (row.protect) {
        // A fresh machine for the next rows: a protected key cannot be undone.
        NewMachine({});
      }
    }
  }
}

// Whichever registry statement fails from some point on (a registry another process keeps busy,
// a damaged one), a shared file goes only when its count was read and its lowered value stored,
// or when it has no count at all, and the user agreed; a count is never lowered twice.
TEST_F(RemoveFilesTest, ASharedCountThatCannotBeReadOrStoredKeepsTheFile) {
  const std::string file = In("SHARED.DLL");
  for (uint32_t count : {1u, 2u}) {
    bool keptUnasked = false;
    for (unsigned n = 1;; ++n) {
      SCOPED_TRACE("count " + std::to_string(count) + ", registry statements failing from the " + std::to_string(n) +
                   "th on");
      ResetTranscript();
      Reg("[" + std::string(kShared) + "]\n" + RegQuote(file) + "=dword:0000000" + std::to_string(count) + "\n");
      M().Write(file, "dll");
      Answers("YES");
      Load({{".", "SHARED.DLL", FE_SHARED}});
      platform::ResetHostCalls();
      platform::FailNthCall(platform::HC_REGISTRY, n, true);
      RemoveInstalledFiles();
      bool reached = platform::HostCallCount(platform::HC_REGISTRY) >= n;
      platform::ResetHostCalls();
      bool asked = !Kind("messagebox").empty();
      std::optional<uint32_t> after = SharedCount(file);
      if (count == 2) {
        EXPECT_FALSE(asked);
        EXPECT_TRUE(M().Exists(file));
        EXPECT_TRUE(after == 2u || after == 1u) << after.value_or(99);
      } else if (asked) {
        // Asked only once 0 was stored; Yes then removed the file and, if it could, the value.
        EXPECT_FALSE(M().Exists(file));
        EXPECT_TRUE(after == 0u || after == std::nullopt) << after.value_or(99);
      } else {
        EXPECT_TRUE(M().Exists(file));
        EXPECT_EQ(after, 1u) << "nothing was stored, so nothing was counted off";
        keptUnasked = true;
      }
      Finish();
      if (!reached) break;
      ASSERT_LT(n, 200u);
    }
    if (count == 1) {
      EXPECT_TRUE(keptUnasked) << "no failure came before the count was stored";
    }
  }
}

TEST_F(RemoveFilesTest, SharedFontServerUnloadsAndUnregistersBeforeDeleting) {
  // One entry with all three flags: a shared server whose entry also says font. A server still
  // loaded at the deletion would keep the file in use, and with no answer left for the
  // write-protected prompt the file would stay. A library holds no font, so it cannot be loaded
  // as one; the font flag still has the pass unload it and broadcast the change.
  const std::string server = In("SERVER.DLL");
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(M().Host(server)).parent_path());
  fs::copy_file(platform::testing::BinDir() + "/sampleserver.so", M().Host(server));
  ASSERT_EQ(AddFontResourceA(server.c_str()), 0);
  Reg("[" + std::string(kShared) + "]\n" + RegQuote(server) +
      "=dword:00000001\n[HKEY_LOCAL_MACHINE\\Software\\Classes\\SampleServer]\n\"x\"=\"y\"\n");
  Answers("YES");
  Load({{".", "SERVER.DLL", FE_SHARED | FE_FONT | FE_SELFREG}});
  RemoveInstalledFiles();
  EXPECT_FALSE(M().Exists(server));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\SampleServer"));
  EXPECT_EQ(SharedCount(server), std::nullopt);
  auto lines = Transcript();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["kind"], "messagebox");  // the shared-file question comes first
  EXPECT_EQ(lines[1]["kind"], "broadcast");
  EXPECT_EQ(lines[1]["message"], "WM_FONTCHANGE");
}

// The count goes back under the type and with the size the query reported, whatever they are:
// a two-byte binary count of 3 is written back as the two bytes of 2.
TEST_F(RemoveFilesTest, TheSharedCountIsWrittenBackWithTheTypeAndSizeItHad) {
  const std::string file = In("SHARED.DLL");
  Reg("[" + std::string(kShared) + "]\n" + RegQuote(file) + "=hex:03,00\n");
  M().Write(file, "dll");
  Load({{".", "SHARED.DLL", FE_SHARED}});
  RemoveInstalledFiles();
  EXPECT_TRUE(Kind("messagebox").empty()) << "a count above 1 asks nothing";
  EXPECT_TRUE(M().Exists(file));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, SHARED_DLLS_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
  BYTE data[8] = {0xee, 0xee, 0xee, 0xee};
  DWORD type = 0, size = sizeof data;
  ASSERT_EQ(RegQueryValueExA(key, file.c_str(), nullptr, &type, data, &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  ASSERT_EQ(size, 2u);
  EXPECT_EQ(data[0], 2);
  EXPECT_EQ(data[1], 0);
}

// The font is unloaded and the change broadcast before the deletion is tried, so a deletion
// that then fails leaves the file in place but the font unloaded.
TEST_F(RemoveFilesTest, AFontIsUnloadedAndBroadcastEvenWhenItsDeletionFails) {
  const std::string font = In("HELD.TTF");
  M().Write(font, platform::testing::TinyTrueTypeFont());
  ASSERT_NE(AddFontResourceA(font.c_str()), 0);
  HANDLE held = CreateFileA(font.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Answers("NO");
  Load({{".", "HELD.TTF", FE_FONT}});
  RemoveInstalledFiles();
  CloseHandle(held);
  EXPECT_TRUE(M().Exists(font));
  // The calls on the file as the machine's log has them: the unload first, then the refused
  // deletion.
  platform::FlushOperationLog();
  std::vector<std::string> calls;
  std::ifstream log(platform::OperationLogPath());
  for (std::string line; std::getline(log, line);) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("kind", "") == "file" && j.value("path", "") == font)
      calls.push_back(j.value("op", "") + " " + std::to_string(j.value("error", -1)));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"unload font 0", "delete 32"}));
  auto lines = Transcript();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["kind"], "broadcast");
  EXPECT_EQ(lines[0]["message"], "WM_FONTCHANGE");
  EXPECT_EQ(lines[1]["kind"], "dialog");  // the refused deletion asked, and was answered No
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(RemoveFontResourceA(font.c_str())) << "the pass had unloaded it";
}

// A self-registering file that cannot be loaded, or that lacks DllUnregisterServer, is still
// deleted; the library the pass loaded was freed again, or its deletion would have failed.
TEST_F(RemoveFilesTest, ASelfRegisteringFileThatCannotUnregisterIsStillDeleted) {
  namespace fs = std::filesystem;
  const std::string text = In("TEXT.DLL"), plain = In("PLAIN.DLL");
  M().Write(text, "this is no library");
  fs::copy_file(platform::testing::BinDir() + "/plainlibrary.so", M().Host(plain));
  Load({{".", "TEXT.DLL", FE_SELFREG}, {".", "PLAIN.DLL", FE_SELFREG}});
  RemoveInstalledFiles();
  EXPECT_FALSE(M().Exists(text));
  EXPECT_FALSE(M().Exists(plain));
  EXPECT_TRUE(Transcript().empty()) << "no prompt: neither file was in use at its deletion";
}

TEST_F(RemoveFilesTest, KeptSharedFileKeepsItsFontAndServer) {
  const std::string font = In("KEPT.TTF");
  M().Write(font, platform::testing::TinyTrueTypeFont());
  ASSERT_NE(AddFontResourceA(font.c_str()), 0);
  Reg("[" + std::string(kShared) + "]\n" + RegQuote(font) + "=dword:00000003\n");
  Load({{".", "KEPT.TTF", FE_SHARED | FE_FONT}});
  RemoveInstalledFiles();
  EXPECT_TRUE(M().Exists(font));
  EXPECT_TRUE(Kind("broadcast").empty());
  EXPECT_EQ(RemoveFontResourceA(font.c_str()), TRUE);  // still loaded
}

TEST_F(RemoveFilesTest, WriteProtectedPromptAnswers) {
  struct Row {
    const char* answers;
    int dialogs;  // prompts shown
    bool firstGone, secondGone;
    int32_t answerToAll;  // afterwards
  };
  // Two read-only files, then one that is missing (never a prompt).
  const Row rows[] = {
      {"YES,YES", 2, true, true, -1}, {"YESALL", 1, true, true, 1},       {"NOALL", 1, false, false, 0},
      {"NO,NO", 2, false, false, -1}, {"ESC,CLOSE", 2, false, false, -1}, {"", 2, false, false, -1},
      {"NO,YES", 2, false, true, -1}, {"ENTER,NOALL", 2, true, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answers);
    ResetTranscript();
    M().Write(In("RO1.TXT"), "x");
    M().Write(In("RO2.TXT"), "x");
    ReadOnly(In("RO1.TXT"));
    ReadOnly(In("RO2.TXT"));
    Answers(row.answers);
    Load({{".", "RO1.TXT"}, {".", "RO2.TXT"}, {".", "MISSING.TXT"}});
    RemoveInstalledFiles();
    auto dialogs = Dialogs();
    EXPECT_EQ(static_cast<int>(dialogs.size()), row.dialogs);
    if (!dialogs.empty()) {
      EXPECT_EQ(dialogs[0]["template"], IDD_WRITEPROTECTED);
      EXPECT_EQ(dialogs[0]["items"]["1000"],
                "The following file is write-protected:\n" + In("RO1.TXT") + "\nDelete it anyway?");
    }
    EXPECT_EQ(M().Exists(In("RO1.TXT")), !row.firstGone);
    EXPECT_EQ(M().Exists(In("RO2.TXT")), !row.secondGone);
    EXPECT_EQ(AnswerToAll, row.answerToAll);
    Finish();
  }
}

TEST_F(RemoveFilesTest, FileInUseAsksAgainAfterEveryFailedRetry) {
  const std::string file = In("BUSY.TXT");
  M().Write(file, "x");
  HANDLE held = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Answers("YES,YES,NO");
  Load({{".", "BUSY.TXT"}});
  RemoveInstalledFiles();
  EXPECT_EQ(Dialogs().size(), 3u);
  EXPECT_TRUE(M().Exists(file));
  CloseHandle(held);
}

TEST_F(RemoveFilesTest, AnswerToAllLastsTheRunAndSilentModeStillAsks) {
  SilentMode = 1;
  M().Write(In("A.TXT"), "x");
  M().Write(In("B.TXT"), "x");
  ReadOnly(In("A.TXT"));
  ReadOnly(In("B.TXT"));
  Answers("YESALL");
  Load({{".", "A.TXT"}, {".", "B.TXT"}});
  RemoveInstalledFiles();
  EXPECT_EQ(Dialogs().size(), 1u);
  EXPECT_FALSE(M().Exists(In("A.TXT")));
  EXPECT_FALSE(M().Exists(In("B.TXT")));
  // A later file of the same run is deleted without a prompt too.
  M().Write(In("A.TXT"), "x");
  ReadOnly(In("A.TXT"));
  RemoveInstalledFiles();
  EXPECT_EQ(Dialogs().size(), 1u);
  EXPECT_FALSE(M().Exists(In("A.TXT")));
}

TEST(AccessFailure, CodesThatAskTheUser) {
  for (DWORD code = 0; code < 2000; ++code) {
    bool expected = code == 5 || code == 16 || (code >= 19 && code <= 36) || code == 65 || code == 82 || code == 83 ||
                    code == 108 || code == 132 || code == 158 || code == 167;
    EXPECT_EQ(IsAccessFailure(code) != 0, expected) << code;
  }
}

}  // namespace
