// SPDX-License-Identifier: MIT
// Programs the tool starts on a machine (`tidalix run`, `uninstall`, `try`) run in the machine's
// sandbox; where the kernel cannot confine them, they start only when TIDALIX_UNCONFINED=1 says
// so, and then with a warning. Sources are read through no link, and the placeholders are the
// machine's folders.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/core/hostcalls.h"
#include "platform/core/sandbox.h"
#include "platform/testing/testing.h"
#include "tools/tidalix/computer.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/manifest.h"
#include "windows.h"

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

// A source named below the manifest's folder is read from that folder as it was found, walked
// beneath it through no link: a link planted on the way after the look is refused, and a link
// put in the folder's own place reaches nothing outside either.
TEST(Sources, BelowTheManifestsFolderAreReadBeneathItThroughNoLink) {
  TempMachine m;
  fs::path outside = fs::path(m.root()).parent_path() / "outside";
  fs::create_directories(outside / "files");
  std::ofstream(outside / "files/a.txt") << "secret";
  std::ofstream(outside / "files/b.txt") << "secret";
  fs::path p = fs::path(m.root()).parent_path() / "product";
  fs::create_directories(p / "files");
  fs::create_directories(p / "more");
  std::ofstream(p / "files/a.txt") << "a";
  std::ofstream(p / "more/b.txt") << "b";
  std::string a, b, error;
  ASSERT_TRUE(SourceBeneath(p.string(), "files/a.txt", &a, &error)) << error;
  ASSERT_TRUE(SourceBeneath(p.string(), "more/b.txt", &b, &error)) << error;
  std::string text;
  ASSERT_TRUE(ReadSourceFile(b, &text, &error)) << error;
  EXPECT_EQ(text, "b");
  // A folder on the way swapped for a link out of the manifest's folder.
  fs::rename(p / "more", p / "more.old");
  fs::create_directory_symlink(outside / "files", p / "more");
  text.clear();
  EXPECT_FALSE(ReadSourceFile(b, &text, &error));
  EXPECT_NE(text, "secret");
  // The manifest's folder itself swapped for a link: what is read is never the file outside.
  fs::rename(p, p.string() + ".old");
  fs::create_directory_symlink(outside, p);
  text.clear();
  ReadSourceFile(a, &text, &error);
  EXPECT_NE(text, "secret");
  MachineFile folder;
  ASSERT_TRUE(LookUp("C:\\", &folder, &error)) << error;
  if (CopyIntoNewFile(folder, "COPY.TXT", a, false, &error)) {
    EXPECT_EQ(m.Read("C:\\COPY.TXT"), "a");
  }
  fs::remove(p);
  fs::remove_all(p.string() + ".old");
  fs::remove_all(outside);
}

// The sources of one folder cost one open each: the folder is opened and made canonical once,
// not again for every source (a failing readlink for each component of its path).
TEST(Sources, OfOneFolderOpenTheFolderOnce) {
  platform::testing::TempFolder dir("sources-of-one-folder");
  fs::create_directories(fs::path(dir.dir()) / "src");
  const int kSources = 50;
  for (int i = 0; i < kSources; ++i) std::ofstream(fs::path(dir.dir()) / ("src/F" + std::to_string(i)));
  platform::ResetHostCalls();
  for (int i = 0; i < kSources; ++i) {
    std::string out, error;
    ASSERT_TRUE(SourceBeneath(dir.dir(), "src/F" + std::to_string(i), &out, &error)) << error;
    EXPECT_EQ(out, fs::canonical(dir.dir()).string() + "/src/F" + std::to_string(i));
  }
  EXPECT_LE(platform::HostCallCount(platform::HC_OPEN), static_cast<unsigned>(kSources) + 1);
}

// A file's size is the resolver's look at it: nothing is opened for it once its folder is known
// (an install asks it of every file it copied), and what is no file, or a file deleted while
// open, has none.
TEST(FileBytes, AreTheLookAtTheFileOpeningNothing) {
  TempMachine m;
  m.Write("C:\\Data\\five.txt", "12345");
  m.Write("C:\\Data\\gone.txt", "pending");
  HANDLE held = CreateFileA("C:\\Data\\gone.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(DeleteFileA("C:\\Data\\gone.txt"));  // delete-pending while held
  // A listing of the folder taken from now on is a clock tick past its last change, and kept.
  usleep(20000);
  struct Case {
    const char* path;
    uint64_t bytes;
  } cases[] = {{"C:\\Data\\five.txt", 5}, {"c:\\data\\FIVE.TXT", 5}, {"C:\\Data\\missing.txt", 0},
               {"C:\\Data", 0}, {"C:\\Data\\gone.txt", 0}, {"C:\\No\\such.txt", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MachineFile looked;
    LookUp(c.path, &looked, nullptr);  // the resolver holds the file's folder now
    unsigned opens = platform::HostCallCount(platform::HC_OPEN);
    EXPECT_EQ(FileBytes(c.path), c.bytes);
    EXPECT_EQ(platform::HostCallCount(platform::HC_OPEN), opens);
  }
  CloseHandle(held);
}

// The placeholders are the machine's folders: the user's from HKEY_CURRENT_USER's Shell Folders,
// those of all users from HKEY_LOCAL_MACHINE's, the Program Files folders from their values; on
// a machine made before a value was written, the fresh machine's folder for it.
TEST(Placeholders, AreTheMachinesFoldersOrAFreshMachinesWhereAValueIsMissing) {
  struct Case {
    bool nt;
    std::map<std::string, std::string> want;
  } cases[] = {
      {true,
       {{"LocalAppData", "C:\\WINNT\\Profiles\\User\\Local Settings\\Application Data"},
        {"AppData", "C:\\WINNT\\Profiles\\User\\Application Data"},
        {"Startup", "C:\\WINNT\\Profiles\\User\\Start Menu\\Programs\\Startup"},
        {"CommonPrograms", "C:\\WINNT\\Profiles\\All Users\\Start Menu\\Programs"},
        {"CommonDesktop", "C:\\WINNT\\Profiles\\All Users\\Desktop"},
        {"CommonStartMenu", "C:\\WINNT\\Profiles\\All Users\\Start Menu"},
        {"CommonFiles", "C:\\Program Files\\Common Files"}}},
      {false,
       {{"LocalAppData", "C:\\WINDOWS\\Local Settings\\Application Data"},
        {"AppData", "C:\\WINDOWS\\Application Data"},
        {"Startup", "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
        {"CommonPrograms", "C:\\WINDOWS\\Start Menu\\Programs"},
        {"CommonDesktop", "C:\\WINDOWS\\Desktop"},
        {"CommonStartMenu", "C:\\WINDOWS\\Start Menu"},
        {"CommonFiles", "C:\\Program Files\\Common Files"}}},
  };
  const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nt ? "nt" : "95");
    platform::MachineOptions options;
    options.nt = c.nt;
    TempMachine m(options);
    Placeholders p = MachinePlaceholders();
    for (const auto& [name, path] : c.want) EXPECT_EQ(p[name], path) << name;
    // The values as the registry holds them, then as a machine made before them.
    std::string error;
    ASSERT_TRUE(RegWriteValue(kHKCU, kShellFolders, "Local AppData", REG_SZ, std::string("D:\\Local\0", 9), &error));
    ASSERT_TRUE(RegWriteValue(kHKLM, kShellFolders, "Common Programs", REG_SZ, std::string("D:\\All\0", 7), &error));
    ASSERT_TRUE(RegWriteValue(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir", REG_SZ,
                              std::string("D:\\Common\0", 10), &error));
    p = MachinePlaceholders();
    EXPECT_EQ(p["LocalAppData"], "D:\\Local");
    EXPECT_EQ(p["CommonPrograms"], "D:\\All");
    EXPECT_EQ(p["CommonFiles"], "D:\\Common");
    ASSERT_TRUE(RegRemoveValue(kHKCU, kShellFolders, "Local AppData", &error));
    ASSERT_TRUE(RegRemoveValue(kHKLM, kShellFolders, "Common Programs", &error));
    ASSERT_TRUE(RegRemoveValue(kHKLM, "Software\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir", &error));
    p = MachinePlaceholders();
    for (const char* name : {"LocalAppData", "CommonPrograms", "CommonFiles"})
      EXPECT_EQ(p[name], c.want.at(name)) << name;
  }
}

}  // namespace
}  // namespace tidalix
