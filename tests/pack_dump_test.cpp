// SPDX-License-Identifier: MIT
// `tidalix pack` and `tidalix dump` as commands: what is packed dumps back, the template is never
// changed, and what the uninstaller could not take is refused with the entry named and nothing
// written.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stand-in's uninstaller and the Windows build's REMOVER.EXE take the same block the same way.
TEST(PackDump, TheSampleProductDumpsBackEntryForEntryAndTheTemplateStaysAsItWas) {
  struct Case {
    const char* what;
    std::string templatePath;
    std::vector<std::string> option;
  } cases[] = {
      {"the stand-in's remover (the default)", e2e::Bin("remover"), {}},
      {"the Windows REMOVER.EXE", e2e::Win32Bin("REMOVER.EXE"), {"--template", e2e::Win32Bin("REMOVER.EXE")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempMachine m;
    std::string templ = ReadHost(c.templatePath);
    ASSERT_FALSE(templ.empty()) << c.templatePath << " is missing (make windows builds it)";
    std::vector<std::string> args = {"pack",      e2e::Samples() + "/sample-product/manifest.json",
                                     "--out",     "C:\\Program Files\\Sample Tools\\REMOVER.EXE",
                                     "--machine", m.root()};
    args.insert(args.end(), c.option.begin(), c.option.end());
    auto r = e2e::Tidalix(args);
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_EQ(ReadHost(c.templatePath), templ);
    std::string packed = m.Read("C:\\Program Files\\Sample Tools\\REMOVER.EXE");
    ASSERT_GT(packed.size(), templ.size());
    // The locator's marker stands exactly once in the image, with no block yet.
    size_t marker = templ.find("wwgT)H");
    ASSERT_NE(marker, std::string::npos);
    EXPECT_EQ(templ.find("wwgT)H", marker + 1), std::string::npos);
    EXPECT_EQ(templ.substr(marker + 6, 4), std::string(4, '\0'));
    // Everything but the four offset bytes is the template, and the block follows it.
    EXPECT_EQ(packed.substr(0, marker + 6), templ.substr(0, marker + 6));
    EXPECT_EQ(packed.substr(marker + 10, templ.size() - marker - 10), templ.substr(marker + 10));
    uint32_t offset = 0;
    for (int i = 0; i < 4; ++i) offset |= uint32_t(uint8_t(packed[marker + 6 + i])) << (8 * i);
    EXPECT_EQ(offset, templ.size());

    auto d = e2e::Tidalix({"dump", m.Host("C:\\Program Files\\Sample Tools\\REMOVER.EXE")});
    ASSERT_EQ(d.status, 0) << e2e::Describe(d);
    for (const char* expected :
         {"TAG_MESSAGES", "slot 0: \"Sample Tools Uninstall\"", "slot 3: \"&Yes\"",
          "slot 10: \"The following system file is no longer used by any program:\\n%s\\nDo you want to delete it?\"",
          "TAG_REGKEYS   tag 0x00001237 length 4", "file 0: folder \".\\\\Help\\\\English\" name \"INDEX.TXT\"",
          "file 1: folder \".\\\\Help\\\\English\" name \"\" flags - (folder entry)",
          "name \"SAMPLSRV.DLL\" flags selfreg", "name \"SAMPLESH.DLL\" flags shared", "name \"SAMPLE.TTF\" flags font",
          "folder \"C:\\\\WINNT\\\\Profiles\\\\User\\\\Desktop\" name \"Sample Tools.lnk\"",
          "shortcut 1: folder \"C:\\\\WINNT\\\\Profiles\\\\User\\\\Start Menu\\\\Programs\\\\Sample Tools\" name "
          "\"Read Me.lnk\"",
          "key 0: HKEY_LOCAL_MACHINE "
          "\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\SampleTools\"",
          "TAG_END       tag 0x00007F7F length 0", "the block loads: 11 texts, 10 files, 2 shortcuts, 3 registry keys"})
      EXPECT_NE(d.out.find(expected), std::string::npos) << expected << "\n" << d.out;
  }
}

TEST(PackDump, TurkishTextsArePackedInCodePage1254AndDumpedAsUtf8) {
  platform::MachineOptions turkish;
  turkish.codepage = 1254;
  TempMachine m(turkish);
  auto r = e2e::Tidalix({"pack", e2e::Samples() + "/turkish-product/manifest.json", "--out", "C:\\TR\\KALDIR.EXE",
                         "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  std::string packed = m.Read("C:\\TR\\KALDIR.EXE");
  EXPECT_NE(packed.find("&Hay\xFDr"), std::string::npos);
  EXPECT_NE(packed.find("T\xFCm\xFCne ha&y\xFDr"), std::string::npos);
  auto d = e2e::Tidalix({"dump", "--machine", m.root(), "C:\\TR\\KALDIR.EXE"});
  ASSERT_EQ(d.status, 0) << e2e::Describe(d);
  EXPECT_NE(d.out.find("slot 5: \"&Hayır\""), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("Aşağıdaki dosya yazmayı engelledi:\\n%s\\nOnu silmek istiyor musunuz?"), std::string::npos);
  // Read as 1252 the same bytes are other letters.
  auto d1252 = e2e::Tidalix({"dump", "--codepage", "1252", m.Host("C:\\TR\\KALDIR.EXE")});
  EXPECT_NE(d1252.out.find("slot 5: \"&Hayýr\""), std::string::npos) << d1252.out;
}

TEST(PackDump, RefusesNamingTheEntryAndWritesNothing) {
  TempMachine m;
  e2e::ManifestDir dir;
  std::string head = R"({"product": "P", "installFolder": "C:\\P", "uninstallKey": "P", )";
  struct {
    const char* what;
    std::string body;
    std::vector<std::string> extra;
    std::string named;
  } cases[] = {
      {"unknown flag", R"("files": [{"name": "A.EXE", "source": "a", "flags": ["system"]}]})", {}, "files[0] (A.EXE)"},
      {"unknown root", R"("registry": [{"root": "HKEY_SOMEWHERE", "subkey": "Software\\P"}]})", {}, "registry[0]"},
      {"text too long", R"("texts": {"confirm": ")" + std::string(70000, 'x') + R"("}})", {}, "texts.confirm"},
      {"text the code page lacks", R"("texts": {"done": "Готово"}})", {}, "texts.done"},
      {"path too long",
       R"("files": [{"folder": "C:\\)" + std::string(250, 'd') + R"(", "name": "LONGNAME.TXT", "source": "a"}]})",
       {},
       "files[0] (LONGNAME.TXT)"},
      {"subkey too long",
       R"("registry": [{"root": "HKLM", "subkey": ")" + std::string(600, 'k') + R"("}]})",
       {},
       "registry[0]"},
      {"source outside its folder", R"("files": [{"name": "A.EXE", "source": "../../etc/passwd"}]})", {}, "files[0]"},
      {"a template without the marker", "\"files\": []}", {"--template", "/bin/sh"}, "occurs 0 times"},
  };
  for (const auto& c : cases) {
    std::remove(m.Host("C:\\P\\UNINST.EXE").c_str());
    std::string manifest = dir.Write("m.json", head + c.body);
    dir.Write("a", "a");
    std::vector<std::string> args = {"pack", manifest, "--out", "C:\\P\\UNINST.EXE", "--machine", m.root()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = e2e::Tidalix(args);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << e2e::Describe(r);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_FALSE(m.Exists("C:\\P\\UNINST.EXE")) << c.what;
  }
  // A template that holds the marker twice is refused as well.
  std::string templ = ReadHost(e2e::Bin("remover"));
  std::string twice = dir.Write("twice.exe", templ + std::string("wwgT)H\0\0\0\0", 10));
  auto r = e2e::Tidalix({"pack", dir.Write("m.json", head + "\"files\": []}"), "--out", "C:\\P\\UNINST.EXE",
                         "--machine", m.root(), "--template", twice});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("occurs 2 times"), std::string::npos) << r.err;
  EXPECT_FALSE(m.Exists("C:\\P\\UNINST.EXE"));
}

TEST(PackDump, OutTakesAWindowsPathInAnyOfItsForms) {
  TempMachine m;
  m.MakeFolder("C:\\Program Files\\Other");
  std::string manifest = e2e::Samples() + "/other-product/manifest.json";
  struct {
    const char* out;
    const char* lands;  // where the uninstaller is written, or nullptr when --out is refused
  } cases[] = {
      {"C:\\Program Files\\Other\\UNINST.EXE", "C:\\Program Files\\Other\\UNINST.EXE"},
      {"c:/program files/other/UNINST1.EXE", "C:\\Program Files\\Other\\UNINST1.EXE"},
      {"C:\\PROGRA~1\\OTHER\\UNINST2.EXE", "C:\\Program Files\\Other\\UNINST2.EXE"},
      {"C:/Program Files\\.\\Other/UNINST3.EXE", "C:\\Program Files\\Other\\UNINST3.EXE"},
      {"C:\\..\\..\\Program Files\\Other\\..\\Other\\UNINST4.EXE", "C:\\Program Files\\Other\\UNINST4.EXE"},
      {"C:/NEW/UNINST.EXE", "C:\\NEW\\UNINST.EXE"},
      {"Other\\UNINST5.EXE", nullptr},
      {"C:UNINST6.EXE", nullptr},
      {"C:\\Program Files\\Other\\", nullptr},
      {"C:/", nullptr},
      {"C:\\..", nullptr},
  };
  for (const auto& c : cases) {
    auto before = e2e::Tree(m.root());
    auto r = e2e::Tidalix({"pack", manifest, "--out", c.out, "--machine", m.root(), "--no-key"});
    if (c.lands == nullptr) {
      EXPECT_EQ(r.status, 1) << c.out << "\n" << e2e::Describe(r);
      EXPECT_NE(r.err.find("must be an absolute Windows path of a file"), std::string::npos) << c.out << "\n" << r.err;
      EXPECT_EQ(e2e::Tree(m.root()), before) << c.out;
      continue;
    }
    ASSERT_EQ(r.status, 0) << c.out << "\n" << e2e::Describe(r);
    auto d = e2e::Tidalix({"dump", m.Host(c.lands)});
    EXPECT_EQ(d.status, 0) << c.out << "\n" << e2e::Describe(d);
    EXPECT_NE(d.out.find("the block loads"), std::string::npos) << c.out << "\n" << d.out;
  }
  // Nothing was written beside the drive folder, and no folder named after an alias was made.
  EXPECT_FALSE(m.Exists("C:\\PROGRA~1"));
  EXPECT_FALSE(m.Exists("C:\\program files"));
}

// A file the machine has in use is not packed over, as Windows refuses to replace it: `tidalix
// hold` keeps it open, the pack fails with the sharing violation, and the file stays as it was
// (a read-only one read-only still). Once the holder lets go, the same pack goes through.
TEST(PackDump, AFileInUseIsNotPackedOver) {
  TempMachine m;
  std::string manifest = e2e::Samples() + "/other-product/manifest.json";
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    const std::string out = "C:\\P\\UNINST.EXE";
    m.Write(out, "the uninstaller that runs");
    if (readOnly) {
      ASSERT_EQ(chmod(m.Host(out).c_str(), 0555), 0);
    }
    int in[2], said[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(said), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(said[1], 1);
      close(in[1]);
      close(said[0]);
      unsetenv("TIDALIX_MACHINE");
      std::string tidalix = e2e::Bin("tidalix");
      execl(tidalix.c_str(), tidalix.c_str(), "hold", m.root().c_str(), out.c_str(), nullptr);
      _exit(127);
    }
    close(in[0]);
    close(said[1]);
    std::string line;
    char c;
    while (read(said[0], &c, 1) == 1 && c != '\n') line += c;
    ASSERT_EQ(line, "holding " + out + " until standard input closes");

    auto r = e2e::Tidalix({"pack", manifest, "--out", out, "--machine", m.root()});
    EXPECT_EQ(r.status, 1) << e2e::Describe(r);
    EXPECT_NE(r.err.find(out + ": cannot be written (error 32 (sharing violation))"), std::string::npos) << r.err;
    EXPECT_TRUE(m.Read(out) == "the uninstaller that runs") << "the file in use was replaced";
    struct stat st;
    ASSERT_EQ(stat(m.Host(out).c_str(), &st), 0);
    EXPECT_EQ((st.st_mode & S_IWUSR) == 0, readOnly);

    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(said[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    r = e2e::Tidalix({"pack", manifest, "--out", out, "--machine", m.root()});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_TRUE(m.Read(out) != "the uninstaller that runs") << "the file let go of was not packed";
    ASSERT_EQ(stat(m.Host(out).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
  }
}

TEST(PackDump, DumpTellsWhereAndWhyADamagedBlockFails) {
  TempMachine m;
  auto r = e2e::Tidalix(
      {"pack", e2e::Samples() + "/other-product/manifest.json", "--out", "C:\\O\\UNINST.EXE", "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  std::string packed = m.Read("C:\\O\\UNINST.EXE");
  size_t files = packed.rfind(std::string("\x35\x12\0\0", 4));
  ASSERT_NE(files, std::string::npos);
  // A file count far larger than the chunk allows.
  std::string damaged = packed;
  damaged[files + 8 + 3] = '\x7f';
  m.Write("C:\\O\\BAD.EXE", damaged);
  auto d = e2e::Tidalix({"dump", m.Host("C:\\O\\BAD.EXE")});
  EXPECT_EQ(d.status, 2) << e2e::Describe(d);
  char where[32];
  std::snprintf(where, sizeof where, "at offset 0x%zX", files);
  EXPECT_NE(d.out.find(where), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("is larger than the chunk's length"), std::string::npos) << d.out;
  // A file without any block.
  auto none = e2e::Tidalix({"dump", e2e::Bin("remover")});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.out.find("no block attached"), std::string::npos) << none.out;
}

}  // namespace
