// SPDX-License-Identifier: MIT
// The tidalix subcommands around the uninstaller: machines, running programs with their exit
// status, holding a file in use, the registry in and out, the list of programs, and an install
// that fails part way.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/testing/fonts.h"
#include "tests/e2e.h"
#include "windows.h"

namespace {
using platform::testing::TempMachine;

// Commands are run as separate processes against machine folders, and the outcome is then checked
// from the other side: in the host files, in a registry export, or through Windows calls made by
// the test process itself on the same machine. Where a command has to fail, the tests also check
// that it left nothing behind, by looking for files it might have made or by comparing the tree
// and the export with copies taken earlier. Those copies have to be taken after the last intended
// change, or that change would show up as a difference.
TEST(MachineCommand, CreatesWhatWasAskedAndRefusesAFolderThatHoldsFiles) {
  e2e::ManifestDir dir;
  std::string m = dir.dir() + "/m95";
  auto r = e2e::Tidalix({"machine", "create", m, "--platform", "95", "--codepage", "1254", "--no-short-names"});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  std::ifstream in(m + "/machine.ini");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The Windows folder was not asked for; it follows from platform 95. Machines made without a
  // platform have C:\WINNT, as the later tests show.
  for (const char* line : {"platform=95", "codepage=1254", "shortnames=no", "windows=C:\\WINDOWS"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_TRUE(std::filesystem::is_directory(m + "/drive_c/WINDOWS/SYSTEM"));

  std::string full = dir.dir() + "/full";
  // One file of any kind is enough for the folder to count as in use.
  dir.Write("full/mine.txt", "keep me");
  r = e2e::Tidalix({"machine", "create", full});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("already holds files"), std::string::npos) << r.err;
  // The refusal has to come before the first write, so not even the settings file may appear.
  EXPECT_FALSE(std::filesystem::exists(full + "/machine.ini"));
  r = e2e::Tidalix({"machine", "create", dir.dir() + "/bad", "--platform", "nt4"});
  EXPECT_NE(r.status, 0);
  r = e2e::Tidalix({"machine", "reboot", dir.dir() + "/nowhere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a machine"), std::string::npos) << r.err;
}

TEST(RunCommand, PassesTheExitStatusThroughAndRefusesWhatIsNoProgram) {
  TempMachine m;
  std::ifstream in(e2e::Bin("remover"), std::ios::binary);
  m.Write("C:\\Tools\\BARE.EXE", std::string(std::istreambuf_iterator<char>(in), {}));
  // The host runs this file directly, so the host file needs execute permission.
  chmod(m.Host("C:\\Tools\\BARE.EXE").c_str(), 0755);
  // A remover without a block ends with -1, whose status reads 255; found by its short name too.
  for (const char* path : {"C:\\Tools\\BARE.EXE", "c:\\tools\\bare.exe", "C:/Tools/BARE.EXE"}) {
    auto r = e2e::Tidalix({"run", m.root(), path, "/some", "args"}, {{"TIDALIX_ANSWERS", ""}});
    EXPECT_EQ(r.status, 255) << path << "\n" << e2e::Describe(r);
  }
  // Any status comes back, and the arguments arrive in their order, switches included, with the
  // machine named in the environment.
  m.Write("C:\\Tools\\ECHO.EXE", "#!/bin/sh\necho \"$TIDALIX_MACHINE|$*\"\nexit 7\n");
  chmod(m.Host("C:\\Tools\\ECHO.EXE").c_str(), 0755);
  // Everything after the program's path belongs to the program. Even --machine, an option of
  // tidalix itself, has to be passed on and not acted upon.
  auto echo = e2e::Tidalix({"run", m.root(), "C:\\Tools\\ECHO.EXE", "-X", "--machine", "a b", "/x"});
  EXPECT_EQ(echo.status, 7) << e2e::Describe(echo);
  EXPECT_EQ(echo.out, m.root() + "|-X --machine a b /x\n");
  struct {
    const char* path;
    const char* why;
  } refused[] = {{"C:\\Tools\\NONE.EXE", "no such program"},
                 {"C:\\Tools", "no such program"},
                 {"C:\\..\\..\\..\\bin\\sh", "path not found"},
                 {"C:\\Tools\\A|B.EXE", "error"}};
  for (const auto& c : refused) {
    auto r = e2e::Tidalix({"run", m.root(), c.path});
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << c.path << ": " << r.err;
  }
}

TEST(HoldCommand, KeepsTheFileInUseUntilStandardInputCloses) {
  TempMachine m;
  m.Write("C:\\Data\\HELD.TXT", "held");
  // The first pipe feeds the child's standard input, the second carries its standard output back.
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // A pipe reports its end only when every copy of the write end is closed. If the child kept
    // this one, its own input would never end and waitpid below would wait for ever.
    close(in[1]);
    close(out[0]);
    // The machine has to come from the argument, not from a variable inherited from the test
    // process.
    unsetenv("TIDALIX_MACHINE");
    std::string tidalix = e2e::Bin("tidalix");
    execl(tidalix.c_str(), tidalix.c_str(), "hold", m.root().c_str(), "C:\\Data\\HELD.TXT", nullptr);
    // Reached only if execl fails. _exit leaves without running the exit handlers and buffers
    // copied from the test process, and 127 then fails the status check below.
    _exit(127);
  }
  close(in[0]);
  // With the parent's copy closed, the read loop also ends if the child dies without printing a
  // line.
  close(out[1]);
  // Waiting for this line is what orders the two processes: until it arrives, the child may not
  // have opened the file yet and the delete could succeed.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  EXPECT_EQ(line, "holding C:\\Data\\HELD.TXT until standard input closes");
  // A marker value, so that the error read afterwards is known to have been set by DeleteFileA.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileA("C:\\Data\\HELD.TXT"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // This closes the last write end, which the child sees as the end of its input. The file may be
  // deleted only after waitpid, when the child is certainly gone. The output pipe stays open until
  // then, because writing to a pipe without a reader would kill the child.
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(DeleteFileA("C:\\Data\\HELD.TXT"));

  auto r = e2e::Tidalix({"hold", m.root(), "C:\\Data\\MISSING.TXT"});
  EXPECT_EQ(r.status, 1);
  // Windows error 2 is ERROR_FILE_NOT_FOUND.
  EXPECT_NE(r.err.find("error 2"), std::string::npos) << r.err;
}

// A registry that cannot be opened is said as such by every command, never taken for an empty
// one: a damaged, an empty and a missing registry.db alike, and none of them is made anew.
TEST(MachineCommand, ADamagedEmptyOrMissingRegistryIsAnErrorEverywhere) {
  const struct {
    const char* name;
    const char* content;  // null: no file at all
    const char* says;
  } damages[] = {
      {"damaged", "not a database", "the registry is damaged"},
      {"empty", "", "the registry is damaged: the file is empty"},
      {"missing", nullptr, "the registry is missing"},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    e2e::ManifestDir dir;
    std::string m = dir.dir() + "/m";
    // The machine is made whole first, so that the registry is the one thing wrong with it.
    ASSERT_EQ(e2e::Tidalix({"machine", "create", m}).status, 0);
    // These are the side files SQLite keeps next to a database. Left in place, they could affect
    // how the replaced file is read. Removing one that does not exist is no error.
    for (const char* extra : {"/registry.db-wal", "/registry.db-shm"}) std::filesystem::remove(m + extra);
    std::filesystem::remove(m + "/registry.db");
    // Null and "" differ here: null writes nothing and leaves the file missing, while "" makes a
    // file of 0 bytes.
    if (d.content) std::ofstream(m + "/registry.db", std::ios::trunc) << d.content;
    std::string reg = dir.Write("in.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\X]\n");
    // The commands run one after another on the same machine. If one of them quietly made a new
    // registry, those after it would no longer report the error and would fail here too.
    const std::vector<std::vector<std::string>> commands = {
        {"programs", m},
        {"uninstall", m, "Sample Tools"},
        {"install", e2e::Samples() + "/other-product/manifest.json", "--machine", m},
        {"reg", "export", m},
        {"reg", "import", m, reg},
        {"machine", "reboot", m},
        {"machine", "snapshot", m},
    };
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0] + " " + args[1]);
      auto r = e2e::Tidalix(args);
      EXPECT_NE(r.status, 0) << e2e::Describe(r);
      EXPECT_NE(r.err.find("the machine's registry cannot be opened: " + m + "/registry.db: " + d.says),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("tidalix machine create"), std::string::npos) << r.err;
    }
    // The install has to stop at the registry before it copies its shared file.
    EXPECT_FALSE(std::filesystem::exists(m + "/drive_c/WINNT/System32/OTHERSH.DLL"));
    EXPECT_EQ(std::filesystem::exists(m + "/registry.db"), d.content != nullptr) << "no registry is made anew";
    if (d.content) {
      // The damaged file must keep its length as well: 14 bytes for "not a database", 0 for the
      // empty one.
      EXPECT_EQ(std::filesystem::file_size(m + "/registry.db"), std::string(d.content).size());
    }
  }
}

TEST(RegCommand, ImportsExportsAndProtects) {
  TempMachine m;
  e2e::ManifestDir dir;
  // The number after dword: is hexadecimal, so Count is 16; the export has to write it back in the
  // same eight digits.
  std::string reg = dir.Write("in.reg",
                              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Imported]\r\n\"Name\"=\"Value\"\r\n"
                              "\"Count\"=dword:00000010\r\n");
  auto r = e2e::Tidalix({"reg", "import", m.root(), reg});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  std::string one = e2e::Export(m.root(), "HKEY_LOCAL_MACHINE\\Software\\Imported");
  EXPECT_NE(one.find("[HKEY_LOCAL_MACHINE\\Software\\Imported]"), std::string::npos) << one;
  EXPECT_NE(one.find("\"Count\"=dword:00000010"), std::string::npos) << one;
  EXPECT_EQ(one.find("Shell Folders"), std::string::npos) << "an export of one key holds only that key";

  r = e2e::Tidalix(
      {"reg", "import", m.root(), dir.Write("bad.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=nonsense\n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 4"), std::string::npos) << r.err;
  EXPECT_EQ(e2e::Export(m.root()).find("HKEY_LOCAL_MACHINE\\X]"), std::string::npos);

  r = e2e::Tidalix({"reg", "protect", m.root(), "HKEY_LOCAL_MACHINE\\Software\\Imported"});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  HKEY key = nullptr;
  // The protection refuses full access but still grants reading. It was set by another process and
  // is seen here, so it is kept with the machine.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Imported", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Imported", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(ProgramsCommand, UninstallRunsTheUninstallStringAndPassesItsStatus) {
  TempMachine m;
  // With no products the list is empty output, without a heading or a notice.
  EXPECT_EQ(e2e::Tidalix({"programs", m.root()}).out, "");
  auto r = e2e::Tidalix({"install", e2e::Samples() + "/other-product/manifest.json", "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_EQ(e2e::Tidalix({"programs", m.root()}).out, "Other Product\n");
  r = e2e::Tidalix({"uninstall", m.root(), "Nothing Like It"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no installed product"), std::string::npos) << r.err;
  // A damaged uninstaller: its status (-1) comes back through `tidalix uninstall`.
  std::string exe = "C:\\Program Files\\Other Product\\UNINST.EXE";
  std::string packed = m.Read(exe);
  // Cuts 8 bytes off the end of the installed uninstaller, as the WinMain test does with its
  // block, so that the block is no longer complete.
  m.Write(exe, packed.substr(0, packed.size() - 8));
  chmod(m.Host(exe).c_str(), 0755);
  // The OK answers the box that reports the damage.
  r = e2e::Tidalix({"uninstall", m.root(), "Other Product"}, {{"TIDALIX_ANSWERS", "OK"}});
  EXPECT_EQ(r.status, 255) << e2e::Describe(r);
  // A damaged block must not lead to a partial removal: the product's file is still there.
  EXPECT_TRUE(m.Exists("C:\\Program Files\\Other Product\\OTHER.EXE"));
}

TEST(InstallCommand, WhatCanBeSeenBeforehandChangesNothingAndAFailedStepIsUndone) {
  TempMachine m;
  e2e::ManifestDir dir;
  dir.Write("a.txt", "a");
  auto before = e2e::Tree(m.root());
  std::string registry = e2e::Export(m.root());
  std::string manifest = dir.Write("m.json", R"({"product": "Half", "installFolder": "C:\\Half", "uninstallKey": "Half",
    "files": [{"name": "A.TXT", "source": "a.txt"}, {"name": "B.TXT", "source": "missing.txt"}]})");
  auto r = e2e::Tidalix({"install", manifest, "--machine", m.root()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("files[1] (B.TXT): source \"missing.txt\": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("tidalix install: nothing was changed\n"), std::string::npos) << r.err;
  EXPECT_EQ(e2e::TreeDiff(before, e2e::Tree(m.root())), std::vector<std::string>{});

  // A step that fails once the install runs: the file in the way of a folder cannot be seen
  // beforehand when the folder above it is made by the install.
  manifest = dir.Write("m.json", R"({"product": "Half", "installFolder": "C:\\Half", "uninstallKey": "Half",
    "files": [{"name": "A.TXT", "source": "a.txt"}],
    "registry": [{"root": "HKLM", "subkey": "Software\\Half", "values": {"V": "1"}},
                 {"root": "HKLM", "subkey": "Software\\Protected\\Half", "values": {"V": "1"}}]})");
  ASSERT_EQ(e2e::Tidalix({"reg", "protect", m.root(), "HKEY_LOCAL_MACHINE\\Software\\Protected"}).status, 0);
  // Protecting a key changes the registry, so the copy to compare with is taken only now.
  registry = e2e::Export(m.root());
  r = e2e::Tidalix({"install", manifest, "--machine", m.root()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("registry[1] (Software\\Protected\\Half): "), std::string::npos) << r.err;
  // The order matters: a value goes before its key and a file before its folder, since a folder
  // can be removed only once it is empty.
  EXPECT_NE(r.err.find("undone, newest first:\n  removed value \"V\" of Software\\Half\n  removed key Software\\Half\n"
                       "  removed C:\\Half\\A.TXT\n  removed folder C:\\Half\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("the machine is as it was before the install\n"), std::string::npos) << r.err;
  EXPECT_EQ(e2e::TreeDiff(before, e2e::Tree(m.root())), std::vector<std::string>{});
  EXPECT_EQ(e2e::ExportDiff(registry, e2e::Export(m.root())), std::vector<std::string>{});
  // The uninstall entry must not be left behind either, or the failed product would be listed.
  EXPECT_EQ(e2e::Tidalix({"programs", m.root()}).out, "");

  // A shared file found in place without a count starts at 2.
  m.Write("C:\\WINNT\\System32\\SAMPLESH.DLL", "someone else's copy");
  r = e2e::Tidalix({"install", e2e::Samples() + "/other-product/manifest.json", "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  // One for the copy that was already there and one for this install make 2. Exported text doubles
  // each backslash, hence four in the source for one in the path.
  EXPECT_NE(e2e::Export(m.root()).find("\"C:\\\\WINNT\\\\System32\\\\SAMPLESH.DLL\"=dword:00000002"),
            std::string::npos);
}

TEST(InstallCommand, ShellFoldersNamedInTheMachinesCodePageTakeTheManifestsPaths) {
  // A Turkish desktop and Fonts folder: their values are in code page 1254 ("\xFC" is u-umlaut),
  // the manifest in UTF-8.
  platform::MachineOptions o;
  // Has to be set before the machine is made, as the machine takes its code page from these
  // options.
  o.codepage = 1254;
  TempMachine m(o);
  e2e::ManifestDir dir;
  dir.Write("f.ttf", platform::testing::TinyTrueTypeFont());
  // The bytes go into the file as they are, one per letter: \xFC is ü, and \xFD is the dotless ı
  // of code page 1254. A C++ hex escape takes in every hex digit that follows, so the next letter
  // must not be one of a to f.
  std::string reg = dir.Write("shell.reg",
                              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                              "Explorer\\Shell Folders]\r\n\"Desktop\"=\"C:\\\\Masa\xFCst\xFC\"\r\n"
                              "\"Fonts\"=\"C:\\\\Yaz\xFDtipleri\"\r\n");
  auto r = e2e::Tidalix({"reg", "import", m.root(), reg});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  // The names in braces stand for the shell folders imported above, so code page 1254 paths meet
  // UTF-8 text from the manifest. The first file has a target in place of a source: it is a
  // shortcut to be made, not a file to be copied.
  std::string manifest = dir.Write("m.json", R"({"product": "Desk", "installFolder": "C:\\Desk", "uninstallKey": "Desk",
    "files": [{"folder": "{Desktop}", "name": "Desk.lnk", "target": "C:\\Desk\\UNINST.EXE"},
              {"folder": "{Fonts}", "name": "F.TTF", "source": "f.ttf", "flags": ["font"]}]})");
  r = e2e::Tidalix({"install", manifest, "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  // The name is checked in the machine's own bytes; a path written in UTF-8 would be a different
  // file.
  EXPECT_TRUE(m.Exists("C:\\Masa\xFCst\xFC\\Desk.lnk"));
  // The font lies in the Fonts folder, so its value names the file alone.
  EXPECT_NE(e2e::Export(m.root()).find("\"F (TrueType)\"=\"F.TTF\""), std::string::npos) << e2e::Export(m.root());
  // dump prints UTF-8, so the single byte FC of the folder name has to appear as the two bytes C3
  // BC.
  EXPECT_NE(e2e::Tidalix({"dump", "--machine", m.root(), "C:\\Desk\\UNINST.EXE"}).out.find("Masa\u00fcst\u00fc"),
            std::string::npos);
}

}  // namespace
