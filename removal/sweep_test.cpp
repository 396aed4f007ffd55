// SPDX-License-Identifier: MIT
// The empty-folder sweep: which folder each entry tries, the protected folders, and how often
// RemoveDirectoryA is called.
#include "removal/sweep.h"

#include "removal/removal_test_util.h"
#include "shlobj.h"

namespace {
using namespace blocktest;

class SweepTest : public RemovalTest {
 protected:
  unsigned Sweep() {
    platform::ResetHostCalls();
    SweepEmptyFolders();
    return platform::HostCallCount(platform::HC_RMDIR);
  }
  std::string Cwd() {
    char buffer[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, buffer);
    return buffer;
  }
};

TEST_F(SweepTest, CandidateFoldersAndTheirOrder) {
  M().MakeFolder(In("SUB\\DEEP"));
  M().MakeFolder(In("TOP\\INNER"));
  M().MakeFolder(In("NAMED\\EMPTY"));
  M().MakeFolder("C:\\Fonts2");
  M().Write(In("KEPT\\STAYS.TXT"), "x");
  Load({
      {".\\SUB\\DEEP", "A.TXT"},  // subfolder before its parent: both go
      {".\\SUB", "B.TXT"},
      {".\\TOP", "C.TXT"},  // parent before its subfolder: the parent stays
      {".\\TOP\\INNER", "D.TXT"},
      {".", "NAMED\\EMPTY\\E.TXT"},      // the deepest folder of the name; not NAMED itself
      {"C:\\Fonts2", "F.TTF", FE_FONT},  // font entries give no candidate
      {".\\KEPT", "STAYS.TXT"},          // a file left in place keeps its folder
      {"", "NOSLASH.TXT"},               // no backslash at all: no candidate
  });
  Sweep();
  EXPECT_FALSE(M().Exists(In("SUB")));
  EXPECT_TRUE(M().Exists(In("TOP")));
  EXPECT_FALSE(M().Exists(In("TOP\\INNER")));
  EXPECT_FALSE(M().Exists(In("NAMED\\EMPTY")));
  EXPECT_TRUE(M().Exists(In("NAMED")));
  EXPECT_TRUE(M().Exists("C:\\Fonts2"));
  EXPECT_TRUE(M().Exists(In("KEPT\\STAYS.TXT")));
  // The install folder itself, which holds the program, is never emptied.
  EXPECT_TRUE(M().Exists(kExe));
  EXPECT_EQ(Cwd(), "C:\\Program Files");
  EXPECT_STREQ(InstallFolder, kInstall);
}

TEST_F(SweepTest, ConsecutiveEntriesInOneFolderTryItOnce) {
  M().Write(In("A\\KEEP"), "x");
  M().Write(In("B\\KEEP"), "x");
  std::vector<FileRow> same(10, FileRow{".\\A", "F.TXT"});
  Load(same);
  EXPECT_EQ(Sweep(), 1u);
  Finish();

  std::vector<FileRow> alternating;
  for (int i = 0; i < 10; ++i) alternating.push_back({i % 2 ? ".\\B" : ".\\A", "F.TXT"});
  Load(alternating);
  EXPECT_EQ(Sweep(), 10u);
  Finish();

  // Spelled differently in A-Z case still counts as the same folder.
  Load({{".\\A", "F.TXT"}, {".\\a", "G.TXT"}, {".\\A\\", "H.TXT"}});
  EXPECT_EQ(Sweep(), 1u);
}

TEST_F(SweepTest, ProtectedFoldersAreSparedWhateverTheSpelling) {
  // A fresh machine's protected folders, read from where the program reads them.
  char windows[MAX_PATH], system[MAX_PATH];
  ASSERT_NE(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
  auto shell = [](int csidl) {
    LPITEMIDLIST list = nullptr;
    char path[MAX_PATH] = "";
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &list))) {
      SHGetPathFromIDListA(list, path);
      CoTaskMemFree(list);
    }
    return std::string(path);
  };
  std::vector<std::string> folders = {windows, system, shell(CSIDL_DESKTOP), shell(CSIDL_FONTS), shell(CSIDL_PROGRAMS)};
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return s;
  };
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    return s;
  };
  for (const std::string& folder : folders) {
    ASSERT_FALSE(folder.empty());
    // Emptied out, so only the protection keeps it.
    for (const std::string& spelling : {folder, lower(folder), upper(folder) + "\\"}) {
      SCOPED_TRACE(spelling);
      M().MakeFolder(folder);
      Load({{spelling, "GONE.TXT"}, {spelling, ""}});
      EXPECT_EQ(Sweep(), 0u);
      EXPECT_TRUE(M().Exists(folder));
      Finish();
    }
  }
  // Folders that only look alike are not protected.
  M().MakeFolder(std::string(windows) + "X");
  Load({{std::string(windows) + "X", ""}});
  EXPECT_EQ(Sweep(), 1u);
  EXPECT_FALSE(M().Exists(std::string(windows) + "X"));
}

// The sweep tries a folder only when it could read where every protected folder is: a desktop
// whose path cannot be read (its value missing, or no text) might be the candidate, so the
// emptied desktop folder stays, and so does any other candidate, which nothing then proves
// unprotected. A candidate that holds a protected folder stays too, even while that folder is
// missing.
TEST_F(SweepTest, AFolderIsTriedOnlyWhenItIsProvedUnprotected) {
  const std::string shellFolders =
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  char windows[MAX_PATH];
  ASSERT_NE(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  const std::string desktop = std::string(windows) + "\\Profiles\\User\\Desktop";
  struct Row {
    const char* what;
    std::string value;   // the Desktop value's REGEDIT4 right-hand side
    std::string folder;  // the listed candidate, empty on the host
    bool kept;
  } rows[] = {
      {"desktop readable: an ordinary folder goes", RegQuote(desktop), "C:\\Data\\Empty", false},
      {"desktop unreadable: the desktop stays", "-", desktop, true},
      {"desktop unreadable: no other folder goes either", "-", "C:\\Data\\Empty", true},
      {"desktop empty text: the desktop stays", "\"\"", desktop, true},
      {"a folder that would hold the desktop stays", "\"C:\\\\Users\\\\Me\\\\Desktop\"", "C:\\Users\\Me", true},
      {"one that only begins like it goes", "\"C:\\\\Users\\\\Me\\\\Desktop\"", "C:\\Users\\M", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Reg("[" + shellFolders + "]\n\"Desktop\"=" + r.value + "\n");
    M().MakeFolder(r.folder);
    Load({{r.folder, "GONE.TXT"}});
    Sweep();
    EXPECT_EQ(M().Exists(r.folder), r.kept);
    Finish();
  }
}

TEST_F(SweepTest, InstallFolderItselfAndTheDriveRoot) {
  M().Write("C:\\ROOTFILE.TXT", "x");
  M().MakeFolder("C:\\Program Files\\Sample\\CWDSUB");
  Load({{".", ""}, {"C:\\", "ROOTFILE.TXT"}, {"C:", "ALSO.TXT"}});
  // The install folder is tried and stays. The root entries try C:\, which is refused without
  // reaching a host folder; the bare "C:" would have named the current directory, the install
  // folder's parent, and reached it.
  EXPECT_EQ(Sweep(), 1u);
  EXPECT_TRUE(M().Exists(kExe));
  EXPECT_TRUE(M().Exists("C:\\Program Files"));
  EXPECT_EQ(Cwd(), "C:\\Program Files");
}

TEST_F(SweepTest, EmptyListStillMovesTheCurrentDirectory) {
  Load({});
  EXPECT_EQ(Sweep(), 0u);
  EXPECT_EQ(Cwd(), "C:\\Program Files");
  EXPECT_STREQ(InstallFolder, kInstall);
}

TEST(SamePath, FoldsOnlyAToZ) {
  struct Row {
    const char* a;
    const char* b;
    int same;
  } rows[] = {{"C:\\Dir", "c:\\dIR", 1},
              {"C:\\Dir", "C:\\Dir\\", 0},
              {"C:/Dir", "C:\\Dir", 0},
              {"C:\\\xC4", "C:\\\xE4", 0},
              {"C:\\PROGRA~1", "C:\\Program Files", 0},
              {"", "", 1},
              {"C:\\A", "C:\\AB", 0},
              {"[", "{", 0}};
  for (const Row& r : rows) EXPECT_EQ(SamePath(r.a, r.b), r.same) << r.a << " vs " << r.b;
}

}  // namespace
