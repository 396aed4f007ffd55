// SPDX-License-Identifier: MIT
// `tidalix pack` and `tidalix dump` as commands: what is packed dumps back, the template is never
// changed, and what the uninstaller could not take is refused with the entry named and nothing
// written.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

// Reads a file of the host, not of a machine, whole and in binary. A file that cannot be opened
// gives an empty string, so a caller that needs the contents has to check for that.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A block is written byte for byte as the uninstallers already packed hold it: the bytes below are
// what `pack` wrote for this manifest (folders given in other words for one folder, files of one
// folder apart, folders made that hold no file, shortcuts and keys), in both orders.
TEST(PackDump, ABlockIsWrittenByteForByteAsTheStoredUninstallersHoldIt) {
  // The Help folder is given both as .\Help and by its full path, with a file of another folder
  // between its files, and Data\Deep holds no file of its own. These are the places where sorting
  // and --keep-order can give different blocks.
  const std::string manifest =
      R"json({"product": "Golden", "installFolder": "C:\\Program Files\\Golden", "uninstallKey": "Golden",
 "texts": {"caption": "Golden", "confirm": "Remove Golden?", "done": "Done."},
 "files": [
  {"folder": ".\\Help", "name": "H1.TXT", "source": "h"},
  {"folder": ".", "name": "A.EXE", "source": "a", "flags": ["selfreg"]},
  {"folder": "C:\\Program Files\\Golden\\Help", "name": "H2.TXT", "source": "h"},
  {"folder": ".\\Help", "name": "H3.TXT", "source": "h"},
  {"folder": ".\\Data\\Deep\\Er", "name": "D.DAT", "source": "d"},
  {"folder": "{InstallFolder}\\Data", "name": "E.DAT", "source": "d"},
  {"folder": "{System}", "name": "S.DLL", "source": "s", "flags": ["shared"]},
  {"folder": "{Fonts}", "name": "F.TTF", "source": "f", "flags": ["font"]},
  {"folder": "{Desktop}", "name": "P.lnk", "target": "{InstallFolder}\\A.EXE"}
 ],
 "shortcuts": [{"folder": "{Programs}\\Golden", "name": "G.lnk", "target": "{InstallFolder}\\A.EXE"}],
 "registry": [{"root": "HKEY_LOCAL_MACHINE", "subkey": "Software\\Golden\\Settings", "ownedParents": 1, "values": {"V": "x"}}]})json";
  // The block expected without an option, as the hex the loop below builds: two lower-case digits
  // a byte, the lines joined into one string.
  const std::string sorted =
      "341200004501000001000b000600476f6c64656e0e0052656d6f766520476f6c64656e3f0500446f6e652e0400265965730b"
      "0059657320746f2026616c6c0300264e6f0a004e266f20746f20616c6c0e004f7574206f66206d656d6f7279214d00546865"
      "20756e696e7374616c6c20696e666f726d6174696f6e20696e2025732069732064616d616765643b207468652070726f6772"
      "616d20636f756c64206e6f742062652072656d6f7665642e430054686520666f6c6c6f77696e672066696c65206973207772"
      "6974652d70726f7465637465643a0a25730a446f20796f752077616e7420746f2064656c6574652069743f58005468652066"
      "6f6c6c6f77696e672073797374656d2066696c65206973206e6f206c6f6e676572207573656420627920616e792070726f67"
      "72616d3a0a25730a446f20796f752077616e7420746f2064656c6574652069743f3712000004000000000000003512000014"
      "0100000d0000000e002e5c446174615c446565705c45720500442e444154000e002e5c446174615c446565705c4572000000"
      "1e00433a5c57494e4e545c50726f66696c65735c557365725c4465736b746f700500502e6c6e6b000b002e5c446174615c44"
      "6565700000001c00433a5c50726f6772616d2046696c65735c476f6c64656e5c48656c70060048322e5458540006002e5c44"
      "6174610500452e4441540006002e5c4461746100000006002e5c48656c70060048312e5458540006002e5c48656c70060048"
      "332e5458540006002e5c48656c700000000e00433a5c57494e4e545c466f6e74730500462e545446021100433a5c57494e4e"
      "545c53797374656d33320500532e444c4c0101002e0500412e45584504361200003e000000010000003100433a5c57494e4e"
      "545c50726f66696c65735c557365725c5374617274204d656e755c50726f6772616d735c476f6c64656e0500472e6c6e6b38"
      "12000040000000020000803a00536f6674776172655c4d6963726f736f66745c57696e646f77735c43757272656e74566572"
      "73696f6e5c556e696e7374616c6c5c476f6c64656e381200001e000000020000801800536f6674776172655c476f6c64656e"
      "5c53657474696e67733812000015000000020000800f00536f6674776172655c476f6c64656e7f7f000000000000";
  // The block expected with --keep-order, from the same manifest and sources.
  const std::string kept =
      "341200004501000001000b000600476f6c64656e0e0052656d6f766520476f6c64656e3f0500446f6e652e0400265965730b"
      "0059657320746f2026616c6c0300264e6f0a004e266f20746f20616c6c0e004f7574206f66206d656d6f7279214d00546865"
      "20756e696e7374616c6c20696e666f726d6174696f6e20696e2025732069732064616d616765643b207468652070726f6772"
      "616d20636f756c64206e6f742062652072656d6f7665642e430054686520666f6c6c6f77696e672066696c65206973207772"
      "6974652d70726f7465637465643a0a25730a446f20796f752077616e7420746f2064656c6574652069743f58005468652066"
      "6f6c6c6f77696e672073797374656d2066696c65206973206e6f206c6f6e676572207573656420627920616e792070726f67"
      "72616d3a0a25730a446f20796f752077616e7420746f2064656c6574652069743f37120000040000000000000035120000db"
      "0000000900000006002e5c48656c70060048312e5458540001002e0500412e455845041c00433a5c50726f6772616d204669"
      "6c65735c476f6c64656e5c48656c70060048322e5458540006002e5c48656c70060048332e545854000e002e5c446174615c"
      "446565705c45720500442e4441540006002e5c446174610500452e444154001100433a5c57494e4e545c53797374656d3332"
      "0500532e444c4c010e00433a5c57494e4e545c466f6e74730500462e545446021e00433a5c57494e4e545c50726f66696c65"
      "735c557365725c4465736b746f700500502e6c6e6b00361200003e000000010000003100433a5c57494e4e545c50726f6669"
      "6c65735c557365725c5374617274204d656e755c50726f6772616d735c476f6c64656e0500472e6c6e6b3812000040000000"
      "020000803a00536f6674776172655c4d6963726f736f66745c57696e646f77735c43757272656e7456657273696f6e5c556e"
      "696e7374616c6c5c476f6c64656e381200001e000000020000801800536f6674776172655c476f6c64656e5c53657474696e"
      "67733812000015000000020000800f00536f6674776172655c476f6c64656e7f7f000000000000";
  platform::testing::TempFolder dir("golden");
  // Makes the manifest's five sources, each a one-byte file holding its own name.
  for (const char* source : {"h", "a", "d", "s", "f"}) dir.Write(source, source);
  std::string path = dir.Write("manifest.json", manifest);
  for (const auto& [option, want] : {std::pair{"", sorted}, std::pair{"--keep-order", kept}}) {
    SCOPED_TRACE(option);
    TempMachine m;
    std::vector<std::string> args = {"pack", path, "--out", "C:\\P\\U.EXE", "--no-key", "--machine", m.root()};
    // An empty option must add nothing, as an empty string would reach the command as an argument
    // of its own.
    if (*option) args.push_back(option);
    auto r = e2e::Tidalix(args);
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    std::string packed = m.Read("C:\\P\\U.EXE");
    // The image holds a six-character marker followed by four bytes that say where the block
    // starts, so the block is found through this locator and not by a search for its contents.
    size_t marker = packed.find("wwgT)H");
    ASSERT_NE(marker, std::string::npos);
    uint32_t offset = 0;
    // The offset is stored low byte first: 00 20 01 00 reads as 0x12000. Without the cast to
    // uint8_t a byte of 0x80 or more could be sign-extended and set the higher bits as well.
    for (int i = 0; i < 4; ++i) offset |= uint32_t(uint8_t(packed[marker + 6 + i])) << (8 * i);
    // An offset past the end would leave the loop below nothing to read. One equal to the size
    // passes here and gives an empty hex, which the comparison then catches.
    ASSERT_LE(offset, packed.size());
    std::string hex;
    // Runs to the end of the file, so bytes left over after the block fail the comparison too. A
    // byte of 0x4e gives 4 from its high half and e from its low half.
    for (size_t i = offset; i < packed.size(); ++i) {
      static const char kDigits[] = "0123456789abcdef";
      hex += kDigits[uint8_t(packed[i]) >> 4];
      hex += kDigits[uint8_t(packed[i]) & 15];
    }
    EXPECT_EQ(hex, want);
  }
}

// The stand-in's uninstaller and the Windows build's REMOVER.EXE take the same block the same way.
TEST(PackDump, TheSampleProductDumpsBackEntryForEntryAndTheTemplateStaysAsItWas) {
  // templatePath is the file the test itself reads; option is what tells pack to use it, empty
  // where pack's default is that same file.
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
    // Read before the pack, so that the same file can be compared with it afterwards.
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
    // A second marker would leave it open which four bytes to fill in; a template with two is
    // refused, as a later test shows.
    EXPECT_EQ(templ.find("wwgT)H", marker + 1), std::string::npos);
    EXPECT_EQ(templ.substr(marker + 6, 4), std::string(4, '\0'));
    // Everything but the four offset bytes is the template, and the block follows it.
    EXPECT_EQ(packed.substr(0, marker + 6), templ.substr(0, marker + 6));
    // Skips the marker's 6 bytes and the offset's 4. With a template of 1000 bytes and the marker
    // at 100, bytes 0 to 105 and 110 to 999 must match, and 106 to 109 may differ.
    EXPECT_EQ(packed.substr(marker + 10, templ.size() - marker - 10), templ.substr(marker + 10));
    uint32_t offset = 0;
    for (int i = 0; i < 4; ++i) offset |= uint32_t(uint8_t(packed[marker + 6 + i])) << (8 * i);
    // The block begins at the byte right after the template, with no padding between them.
    EXPECT_EQ(offset, templ.size());

    auto d = e2e::Tidalix({"dump", m.Host("C:\\Program Files\\Sample Tools\\REMOVER.EXE")});
    ASSERT_EQ(d.status, 0) << e2e::Describe(d);
    // Pieces the dump must contain; their order is not checked. The dump doubles backslashes and
    // writes a line feed as a backslash and an n, so one backslash of a path takes four in these
    // literals.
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
  // The pack command below names no code page, so it has to take this one from the machine.
  turkish.codepage = 1254;
  TempMachine m(turkish);
  auto r = e2e::Tidalix({"pack", e2e::Samples() + "/turkish-product/manifest.json", "--out", "C:\\TR\\KALDIR.EXE",
                         "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  std::string packed = m.Read("C:\\TR\\KALDIR.EXE");
  // In code page 1254 the dotless ı is the single byte FD. In UTF-8 it would be C4 B1, so a text
  // packed without conversion is not found here.
  EXPECT_NE(packed.find("&Hay\xFDr"), std::string::npos);
  EXPECT_NE(packed.find("T\xFCm\xFCne ha&y\xFDr"), std::string::npos);
  // No --codepage is given: the machine named supplies 1254. The path is a Windows path in that
  // machine, where the dump further down takes a host path.
  auto d = e2e::Tidalix({"dump", "--machine", m.root(), "C:\\TR\\KALDIR.EXE"});
  ASSERT_EQ(d.status, 0) << e2e::Describe(d);
  EXPECT_NE(d.out.find("slot 5: \"&Hayır\""), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("Aşağıdaki dosya yazmayı engelledi:\\n%s\\nOnu silmek istiyor musunuz?"), std::string::npos);
  // Read as 1252 the same bytes are other letters.
  auto d1252 = e2e::Tidalix({"dump", "--codepage", "1252", m.Host("C:\\TR\\KALDIR.EXE")});
  // Byte FD is ı in 1254 and ý in 1252, so the option decides which letter the dump shows.
  EXPECT_NE(d1252.out.find("slot 5: \"&Hayýr\""), std::string::npos) << d1252.out;
}

TEST(PackDump, RefusesNamingTheEntryAndWritesNothing) {
  TempMachine m;
  e2e::ManifestDir dir;
  // Left open after its last comma: each body supplies the rest of the object and its closing
  // brace.
  std::string head = R"({"product": "P", "installFolder": "C:\\P", "uninstallKey": "P", )";
  // named is the text the error must contain: the entry's place in the manifest, counted from 0,
  // or the text's key, or for a template the number of markers found.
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
  // The path that is too long has 3 characters of C:\, 250 of d, a backslash and 12 of file name,
  // 266 in all, over Windows' MAX_PATH of 260.
  for (const auto& c : cases) {
    // The cases share one machine, so a file one case wrongly leaves must not fail the cases after
    // it. With nothing there to remove the call fails, and its result is ignored.
    std::remove(m.Host("C:\\P\\UNINST.EXE").c_str());
    std::string manifest = dir.Write("m.json", head + c.body);
    // The source named a exists, so an entry that uses it cannot be refused for a missing file
    // instead of for what the case is about.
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
  // The length of 10 is needed for six marker characters and four zero bytes, as a plain C string
  // would end at the first zero. Added to a template that holds the marker once, it makes two.
  std::string twice = dir.Write("twice.exe", templ + std::string("wwgT)H\0\0\0\0", 10));
  auto r = e2e::Tidalix({"pack", dir.Write("m.json", head + "\"files\": []}"), "--out", "C:\\P\\UNINST.EXE",
                         "--machine", m.root(), "--template", twice});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("occurs 2 times"), std::string::npos) << r.err;
  EXPECT_FALSE(m.Exists("C:\\P\\UNINST.EXE"));
}

TEST(PackDump, OutTakesAWindowsPathInAnyOfItsForms) {
  TempMachine m;
  // The cases below reach this folder under several spellings. C:\NEW is not made here, so pack
  // has to make it.
  m.MakeFolder("C:\\Program Files\\Other");
  std::string manifest = e2e::Samples() + "/other-product/manifest.json";
  // Forward slashes, another case, 8.3 names, . and .. are resolved, and .. at the drive's root
  // stays at the root. Refused are a path without a drive, C:UNINST6.EXE, which depends on the
  // drive's current folder, and paths that name no file: C:\.. comes down to C:\.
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
    // Taken anew for each case, since the accepted cases before it have added files.
    auto before = e2e::Tree(m.root());
    auto r = e2e::Tidalix({"pack", manifest, "--out", c.out, "--machine", m.root(), "--no-key"});
    if (c.lands == nullptr) {
      EXPECT_EQ(r.status, 1) << c.out << "\n" << e2e::Describe(r);
      EXPECT_NE(r.err.find("must be an absolute Windows path of a file"), std::string::npos) << c.out << "\n" << r.err;
      EXPECT_EQ(e2e::Tree(m.root()), before) << c.out;
      continue;
    }
    ASSERT_EQ(r.status, 0) << c.out << "\n" << e2e::Describe(r);
    // Reads the file at the place expected, spelled as the machine should have it, so an
    // uninstaller written elsewhere is not taken for this one.
    auto d = e2e::Tidalix({"dump", m.Host(c.lands)});
    EXPECT_EQ(d.status, 0) << c.out << "\n" << e2e::Describe(d);
    EXPECT_NE(d.out.find("the block loads"), std::string::npos) << c.out << "\n" << d.out;
  }
  // Nothing was written beside the drive folder, and no folder named after an alias was made.
  EXPECT_FALSE(m.Exists("C:\\PROGRA~1"));
  // Relies on Exists looking for the name as spelled: C:\Program Files is there, and a lookup
  // without regard to case would find it.
  EXPECT_FALSE(m.Exists("C:\\program files"));
}

// A file the machine has in use is not packed over, as Windows refuses to replace it: `tidalix
// hold` keeps it open, the pack fails with the sharing violation, and the file stays as it was
// (a read-only one read-only still). Once the holder lets go, the same pack goes through.
TEST(PackDump, AFileInUseIsNotPackedOver) {
  TempMachine m;
  std::string manifest = e2e::Samples() + "/other-product/manifest.json";
  // Both passes use one machine and one path; the second writes its content over the file the
  // first pass packed.
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    const std::string out = "C:\\P\\UNINST.EXE";
    m.Write(out, "the uninstaller that runs");
    if (readOnly) {
      ASSERT_EQ(chmod(m.Host(out).c_str(), 0555), 0);
    }
    // in carries the holder's standard input, whose closing ends the hold; said carries its
    // standard output, on which it tells that it has the file.
    int in[2], said[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(said), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(said[1], 1);
      // The child must drop its copy of the write end, or its standard input would stay open after
      // the parent closes its own and the hold would not end.
      close(in[1]);
      close(said[0]);
      unsetenv("TIDALIX_MACHINE");
      std::string tidalix = e2e::Bin("tidalix");
      execl(tidalix.c_str(), tidalix.c_str(), "hold", m.root().c_str(), out.c_str(), nullptr);
      // Reached when execl fails. _exit ends the child without running the test program's exit
      // handlers in it.
      _exit(127);
    }
    close(in[0]);
    // With the parent's copy of the write end closed, the read loop meets end of file if the
    // holder dies without a word, instead of waiting for ever.
    close(said[1]);
    std::string line;
    char c;
    while (read(said[0], &c, 1) == 1 && c != '\n') line += c;
    // The line is also the signal that the file is open: a pack started earlier could get there
    // first and succeed. If the holder did not start, line is empty and the test stops here.
    ASSERT_EQ(line, "holding " + out + " until standard input closes");

    auto r = e2e::Tidalix({"pack", manifest, "--out", out, "--machine", m.root()});
    EXPECT_EQ(r.status, 1) << e2e::Describe(r);
    EXPECT_NE(r.err.find(out + ": cannot be written (error 32 (sharing violation))"), std::string::npos) << r.err;
    EXPECT_TRUE(m.Read(out) == "the uninstaller that runs") << "the file in use was replaced";
    struct stat st;
    ASSERT_EQ(stat(m.Host(out).c_str(), &st), 0);
    // The owner's write bit must be clear on the read-only pass and set on the other, so the
    // refused pack has not changed the mode either.
    EXPECT_EQ((st.st_mode & S_IWUSR) == 0, readOnly);

    // End of file on its standard input makes the holder let go. The waitpid that follows makes
    // sure it has ended before the second pack starts.
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(said[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    r = e2e::Tidalix({"pack", manifest, "--out", out, "--machine", m.root()});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_TRUE(m.Read(out) != "the uninstaller that runs") << "the file let go of was not packed";
    ASSERT_EQ(stat(m.Host(out).c_str(), &st), 0);
    // The mask 0777 takes off the file type bits. The read-only pass began at 0555, so the mode of
    // the packed file is not taken over from the file it replaces.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
  }
}

TEST(PackDump, DumpTellsWhereAndWhyADamagedBlockFails) {
  TempMachine m;
  auto r = e2e::Tidalix(
      {"pack", e2e::Samples() + "/other-product/manifest.json", "--out", "C:\\O\\UNINST.EXE", "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  std::string packed = m.Read("C:\\O\\UNINST.EXE");
  // Searched from the end, since the template in front of the block may hold the same four bytes
  // by chance. The length of 4 keeps the two zero bytes in the pattern.
  size_t files = packed.rfind(std::string("\x35\x12\0\0", 4));
  ASSERT_NE(files, std::string::npos);
  // A file count far larger than the chunk allows.
  std::string damaged = packed;
  // The count follows 8 bytes of tag and length and is stored low byte first. Its byte 3 is the
  // highest, so 7f makes the count at least 0x7f000000, over two thousand million.
  damaged[files + 8 + 3] = '\x7f';
  m.Write("C:\\O\\BAD.EXE", damaged);
  auto d = e2e::Tidalix({"dump", m.Host("C:\\O\\BAD.EXE")});
  EXPECT_EQ(d.status, 2) << e2e::Describe(d);
  char where[32];
  // The offset counts from the start of the file, as the dump gives it, in upper-case hex without
  // padding: a chunk at 74928 is looked for as 0x124B0.
  std::snprintf(where, sizeof where, "at offset 0x%zX", files);
  EXPECT_NE(d.out.find(where), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("is larger than the chunk's length"), std::string::npos) << d.out;
  // A file without any block.
  auto none = e2e::Tidalix({"dump", e2e::Bin("remover")});
  // Nothing to load gives the same status 2 as a damaged block, so the text of the output tells
  // the two apart.
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.out.find("no block attached"), std::string::npos) << none.out;
}

}  // namespace
