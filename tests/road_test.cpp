// SPDX-License-Identifier: MIT
// The whole road of an uninstall on NT and on 95: install the sample product, uninstall it
// confirmed, wait for the self-deletion, restart; the machine then holds what it held before
// the install, apart from what the rules keep. Also installs over itself, into a drive root, into
// the desktop folder and into a folder whose name needs quoting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/e2e.h"

namespace {
using nlohmann::json;
using platform::testing::TempMachine;

platform::MachineOptions Options(bool nt, bool shortNames, unsigned codepage) {
  platform::MachineOptions o;
  o.nt = nt;
  o.shortNames = shortNames;
  o.codepage = codepage;
  return o;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

class Road : public ::testing::TestWithParam<bool> {
 protected:
  Road() : machine_(Options(GetParam(), true, 1252)) {}
  bool nt() const { return GetParam(); }
  std::string Windows() const { return nt() ? "C:\\WINNT" : "C:\\WINDOWS"; }
  std::string System() const { return nt() ? "C:\\WINNT\\System32" : "C:\\WINDOWS\\SYSTEM"; }
  std::string Desktop() const { return nt() ? "C:\\WINNT\\Profiles\\User\\Desktop" : "C:\\WINDOWS\\Desktop"; }
  std::string FontsKey() const {
    return nt() ? "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                : "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
  }

  void Install(const std::string& manifest) {
    auto r = e2e::Tidalix({"install", manifest, "--machine", machine_.root()});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  }
  e2e::RunResult Uninstall(const std::string& name, const std::string& answers, bool silent = false) {
    std::vector<std::string> args = {"uninstall", machine_.root(), name};
    if (silent) args.push_back("--silent");
    return e2e::Tidalix(args, {{"TIDALIX_ANSWERS", answers}, {"TIDALIX_TRANSCRIPT", transcript_}});
  }
  void Reboot() {
    auto r = e2e::Tidalix({"machine", "reboot", machine_.root()});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  }
  // After the restart the machine is as it was before Sample Tools came: on 95 WININIT.INI is
  // renamed to WININIT.BAK, as Windows does; the uninstaller removes whole keys, never single
  // values, so the font's entry in the Fonts key stays (its file is gone, so the restart loads
  // nothing for it); the shared library's count is back as before the install.
  void RestartAndExpectAsBefore(const std::map<std::string, std::string>& treeBefore, const std::string& regBefore) {
    Reboot();
    std::vector<std::string> tree = e2e::TreeDiff(treeBefore, e2e::Tree(machine_.root()));
    std::vector<std::string> expectTree;
    if (!nt()) expectTree = {"+ drive_c/WINDOWS/WININIT.BAK"};
    EXPECT_EQ(tree, expectTree) << Joined(tree);
    std::vector<std::string> reg = e2e::ExportDiff(regBefore, e2e::Export(machine_.root()));
    EXPECT_EQ(reg, std::vector<std::string>{"+ [" + FontsKey() + "] \"Sample Sans (TrueType)\"=\"SAMPLE.TTF\""})
        << Joined(reg);
    EXPECT_EQ(e2e::Tidalix({"programs", machine_.root()}).out, "Other Product\n");
  }
  // The boxes and dialogs of the transcript; broadcasts are counted apart.
  std::vector<json> Transcript(int* broadcasts = nullptr) {
    std::vector<json> boxes;
    if (broadcasts) *broadcasts = 0;
    for (const std::string& line : platform::testing::ReadLines(transcript_)) {
      json j = json::parse(line);
      if (j["kind"] != "broadcast") boxes.push_back(j);
      else if (broadcasts && j["message"] == "WM_FONTCHANGE") ++*broadcasts;
    }
    return boxes;
  }

  TempMachine machine_;
  std::string transcript_ = machine_.root() + "/../transcript.jsonl";
};

TEST_P(Road, UninstallingTheSampleProductLeavesTheMachineAsItWas) {
  Install(e2e::Samples() + "/other-product/manifest.json");
  auto treeBefore = e2e::Tree(machine_.root());
  std::string regBefore = e2e::Export(machine_.root());
  ASSERT_NE(regBefore.find("SAMPLESH.DLL\"=dword:00000001"), std::string::npos) << regBefore;

  Install(e2e::Samples() + "/sample-product/manifest.json");
  std::string installed = e2e::Export(machine_.root());
  EXPECT_NE(installed.find("SAMPLESH.DLL\"=dword:00000002"), std::string::npos) << installed;
  EXPECT_NE(installed.find("[HKEY_LOCAL_MACHINE\\Software\\Sample Server]"), std::string::npos);
  EXPECT_NE(installed.find("\"Sample Sans (TrueType)\"=\"SAMPLE.TTF\""), std::string::npos);
  EXPECT_NE(installed.find("\"UninstallString\"=\"\\\"C:\\\\Program Files\\\\Sample Tools\\\\REMOVER.EXE\\\"\""),
            std::string::npos)
      << installed;
  EXPECT_EQ(e2e::Tidalix({"programs", machine_.root()}).out, "Other Product\nSample Tools\n");
  EXPECT_TRUE(machine_.Exists("C:\\Program Files\\Sample Tools\\Help\\English\\INDEX.TXT"));
  EXPECT_TRUE(machine_.Exists(Desktop() + "\\Sample Tools.lnk"));
  EXPECT_NE(e2e::Tree(machine_.root())["drive_c/Program Files/Sample Tools/README.TXT"].find(" ro "),
            std::string::npos);

  // Confirm, answer Yes for the read-only README.TXT, acknowledge the completion.
  auto r = Uninstall("Sample Tools", "OK,YES,OK");
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  int broadcasts = 0;
  std::vector<json> boxes = Transcript(&broadcasts);
  EXPECT_EQ(broadcasts, 1);  // the font was unloaded
  ASSERT_EQ(boxes.size(), 3u) << Joined(platform::testing::ReadLines(transcript_));
  EXPECT_EQ(boxes[0]["caption"], "Sample Tools Uninstall");
  EXPECT_EQ(boxes[1]["kind"], "dialog");
  EXPECT_EQ(boxes[1]["template"], 109);
  EXPECT_EQ(boxes[1]["answer"], 6);
  EXPECT_EQ(boxes[2]["text"], "Sample Tools has been removed from your computer.");

  EXPECT_TRUE(platform::testing::WaitUntil([&] { return !machine_.Exists("C:\\Program Files\\Sample Tools"); }))
      << "the batch file did not remove the install folder";
  EXPECT_TRUE(machine_.Exists("C:\\Delme.bat"));
  auto beforeRestart = e2e::TreeDiff(treeBefore, e2e::Tree(machine_.root()));
  // Until the restart the batch file stays, named on 95 in WININIT.INI.
  std::vector<std::string> expectPending = {"+ drive_c/Delme.bat"};
  if (!nt()) expectPending.push_back("+ drive_c/WINDOWS/WININIT.INI");
  EXPECT_EQ(beforeRestart, expectPending) << Joined(beforeRestart);

  RestartAndExpectAsBefore(treeBefore, regBefore);
}

// Installed twice, the product counts its shared file once: one uninstall then takes all of it
// away, and the other product's count is what it was.
TEST_P(Road, InstallingOverItselfCountsItsSharedFilesOnce) {
  Install(e2e::Samples() + "/other-product/manifest.json");
  auto treeBefore = e2e::Tree(machine_.root());
  std::string regBefore = e2e::Export(machine_.root());
  std::string manifest = e2e::Samples() + "/sample-product/manifest.json";
  Install(manifest);
  auto r = e2e::Tidalix({"install", manifest, "--machine", machine_.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_EQ(r.out.rfind("Sample Tools is installed already: installing over it\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  shared count of " + System() + "\\SAMPLESH.DLL stays 2: the installed copy counted it\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(e2e::Export(machine_.root()).find("SAMPLESH.DLL\"=dword:00000002"), std::string::npos);
  EXPECT_EQ(e2e::Tidalix({"programs", machine_.root()}).out, "Other Product\nSample Tools\n");

  r = Uninstall("Sample Tools", "OK,YES,OK");
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_TRUE(platform::testing::WaitUntil([&] { return !machine_.Exists("C:\\Program Files\\Sample Tools"); }))
      << "the batch file did not remove the install folder";
  RestartAndExpectAsBefore(treeBefore, regBefore);
}

// A new version installed over the old one: a shared file it no longer lists loses the count the
// old one added (and stays, no product counting it), one it lists anew is counted, and one it
// keeps is counted once. Its uninstall then leaves the other product's count as it was.
TEST_P(Road, AnUpgradeCountsWhatItAddsAndUncountsWhatItDrops) {
  e2e::ManifestDir dir;
  std::filesystem::copy(e2e::Samples() + "/sample-product", dir.dir(), std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(dir.dir() + "/files/samplesh.dll", dir.dir() + "/files/newsh.dll");
  std::ifstream in(dir.dir() + "/manifest.json");
  json old = json::parse(in);
  old["files"].push_back(
      {{"folder", "{System}"}, {"name", "OLDSH.DLL"}, {"source", "files/samplesh.dll"}, {"flags", {"shared"}}});
  json next = json::parse(old.dump());
  next["files"].erase(next["files"].size() - 1);
  next["files"].push_back(
      {{"folder", "{System}"}, {"name", "NEWSH.DLL"}, {"source", "files/newsh.dll"}, {"flags", {"shared"}}});
  std::string v1 = dir.Write("v1.json", old.dump()), v2 = dir.Write("v2.json", next.dump());

  Install(e2e::Samples() + "/other-product/manifest.json");
  Install(v1);
  auto r = e2e::Tidalix({"install", v2, "--machine", machine_.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  for (std::string line : {"shared count of " + System() + "\\SAMPLESH.DLL stays 2: the installed copy counted it",
                           "shared count of " + System() + "\\NEWSH.DLL is 1",
                           "shared count of " + System() +
                               "\\OLDSH.DLL is 0: this version no longer installs it; "
                               "the file stays"})
    EXPECT_NE(r.out.find("  " + line + "\n"), std::string::npos) << line << "\n" << r.out;
  std::string reg = e2e::Export(machine_.root());
  EXPECT_NE(reg.find("SAMPLESH.DLL\"=dword:00000002"), std::string::npos) << reg;
  EXPECT_NE(reg.find("NEWSH.DLL\"=dword:00000001"), std::string::npos) << reg;
  EXPECT_EQ(reg.find("OLDSH.DLL"), std::string::npos) << reg;
  EXPECT_TRUE(machine_.Exists(System() + "\\OLDSH.DLL"));

  r = Uninstall("Sample Tools", "OK,YES,YES,OK");
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  reg = e2e::Export(machine_.root());
  EXPECT_NE(reg.find("SAMPLESH.DLL\"=dword:00000001"), std::string::npos) << reg;
  EXPECT_EQ(reg.find("NEWSH.DLL"), std::string::npos) << reg;
  EXPECT_TRUE(machine_.Exists(System() + "\\SAMPLESH.DLL"));
  EXPECT_FALSE(machine_.Exists(System() + "\\NEWSH.DLL"));
}

INSTANTIATE_TEST_SUITE_P(Platforms, Road, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "NT" : "Win95"; });

// Products installed where only what they listed may go: a drive root, the desktop (which holds
// a file of the user's), and a folder whose name needs quoting on a volume without short names.
TEST(RoadPlaces, OnlyTheListedFilesAndTheFoldersTheyEmptiedGo) {
  struct Case {
    const char* what;
    const char* installFolder;
    bool shortNames;
    std::string exe;   // Windows path of the uninstaller
    std::string gone;  // a folder that must be gone at the end ("" = none)
  } cases[] = {
      {"drive root", "C:\\", true, "C:\\UNINST.EXE", ""},
      {"desktop", "{Desktop}", true, "C:\\WINNT\\Profiles\\User\\Desktop\\UNINST.EXE", ""},
      {"folder needing quotes", "C:\\Program Files\\My Own Product", false,
       "C:\\Program Files\\My Own Product\\UNINST.EXE", "C:\\Program Files\\My Own Product"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempMachine m(Options(true, c.shortNames, 1252));
    m.Write("C:\\WINNT\\Profiles\\User\\Desktop\\Mine.txt", "the user's own file");
    m.Write("C:\\Keep\\KEEP.TXT", "not listed");
    e2e::ManifestDir dir;
    std::string manifest =
        dir.Write("m.json", R"({"product": "Placed", "installFolder": )" + json(c.installFolder).dump() +
                                R"(, "uninstaller": "UNINST.EXE", "uninstallKey": "Placed", )" +
                                e2e::EnglishTexts("Placed") + R"(,
      "files": [{"folder": ".", "name": "PLACED.EXE", "source": "a"},
                {"folder": ".\\Nest\\Deeper\\Deepest", "name": "D.TXT", "source": "a"},
                {"folder": ".\\Nest\\Side", "name": "S.TXT", "source": "a"}]})");
    dir.Write("a", "a");
    auto treeBefore = e2e::Tree(m.root());
    std::string regBefore = e2e::Export(m.root());
    auto r = e2e::Tidalix({"install", manifest, "--machine", m.root()});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    r = e2e::Tidalix({"uninstall", m.root(), "Placed"}, {{"TIDALIX_ANSWERS", "OK,OK"}});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_TRUE(platform::testing::WaitUntil([&] { return !m.Exists(c.exe) && (c.gone.empty() || !m.Exists(c.gone)); }))
        << "the batch file did not finish";
    r = e2e::Tidalix({"machine", "reboot", m.root()});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    std::vector<std::string> diff = e2e::TreeDiff(treeBefore, e2e::Tree(m.root()));
    EXPECT_TRUE(diff.empty()) << Joined(diff);
    std::vector<std::string> reg = e2e::ExportDiff(regBefore, e2e::Export(m.root()));
    EXPECT_TRUE(reg.empty()) << Joined(reg);
  }
}

}  // namespace

namespace {

// Paths go into the machine and into the block in the machine's code page: an install folder
// with Turkish letters on a 1254 machine is installed, listed, removed and self-deleted.
TEST(RoadCodepage, AnInstallFolderWithTurkishLettersGoesAllTheSame) {
  TempMachine m(Options(true, true, 1254));
  e2e::ManifestDir dir;
  dir.Write("a", "a");
  std::string manifest = dir.Write("m.json", R"({"product": "Türkçe Araçlar", "installFolder": "C:\\Türkçe Araçlar",
    "uninstaller": "KALDIR.EXE", "uninstallKey": "TR", )" +
                                                 e2e::EnglishTexts("TR") + R"(,
    "files": [{"name": "ARAÇ.EXE", "source": "a"}, {"folder": ".\\Yardım", "name": "YARDIM.TXT", "source": "a"}]})");
  auto r = e2e::Tidalix({"install", manifest, "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_NE(r.out.find("copied C:\\Türkçe Araçlar\\ARAÇ.EXE"), std::string::npos) << r.out;
  // On disk the names are the code page's bytes.
  EXPECT_TRUE(std::filesystem::exists(m.root() + "/drive_c/T\xFCrk\xE7"
                                                 "e Ara\xE7lar/ARA\xC7.EXE"));
  EXPECT_TRUE(std::filesystem::exists(m.root() + "/drive_c/T\xFCrk\xE7"
                                                 "e Ara\xE7lar/Yard\xFDm/YARDIM.TXT"));
  EXPECT_EQ(e2e::Tidalix({"programs", m.root()}).out, "Türkçe Araçlar\n");
  auto d = e2e::Tidalix({"dump", "--machine", m.root(), "C:\\Türkçe Araçlar\\KALDIR.EXE"});
  EXPECT_NE(d.out.find("folder \".\\\\Yardım\" name \"YARDIM.TXT\""), std::string::npos) << e2e::Describe(d);
  r = e2e::Tidalix({"uninstall", m.root(), "Türkçe Araçlar"}, {{"TIDALIX_ANSWERS", "OK,OK"}});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_TRUE(platform::testing::WaitUntil([&] {
    return !std::filesystem::exists(m.root() +
                                    "/drive_c/T\xFCrk\xE7"
                                    "e Ara\xE7lar");
  }));
}

}  // namespace

namespace {

// A product in another language, end to end: texts, names, folders, the font's name and keys
// reach the machine in its code page, the tool speaks UTF-8 about them, and install, uninstall
// and restart leave the machine as it was, apart from the font's entry in the Fonts key, which
// the uninstaller keeps (it removes keys, not values).
struct Language {
  const char* name;
  unsigned codepage;
  std::string manifest;   // with the files a.exe, help.txt and font.ttf beside it
  std::string product;    // UTF-8
  std::string exe;        // the uninstaller's Windows path, UTF-8
  std::string fontValue;  // the Fonts value the install writes, in the code page's bytes
  std::string key;        // the product's key below HKEY_LOCAL_MACHINE, in the code page's bytes
  std::string done;       // the completion text, UTF-8
};

void PrintTo(const Language& l, std::ostream* os) { *os << l.name; }

class RoadLanguage : public ::testing::TestWithParam<Language> {};

TEST_P(RoadLanguage, InstallUninstallAndRestartLeaveTheMachineAsItWas) {
  const Language& l = GetParam();
  TempMachine m(Options(true, true, l.codepage));
  e2e::ManifestDir dir;
  dir.Write("a.exe", "a program");
  dir.Write("help.txt", "help");
  std::ifstream font(e2e::Samples() + "/sample-product/files/sample.ttf", std::ios::binary);
  dir.Write("font.ttf", std::string((std::istreambuf_iterator<char>(font)), {}));
  std::string manifest = dir.Write("m.json", l.manifest);
  auto treeBefore = e2e::Tree(m.root());
  std::string regBefore = e2e::Export(m.root());

  auto r = e2e::Tidalix({"install", manifest, "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_NE(r.out.find("packed " + l.exe), std::string::npos) << r.out;  // told in UTF-8
  std::string installed = e2e::Export(m.root());
  EXPECT_NE(installed.find("\"" + l.fontValue + "\"="), std::string::npos) << "the font's name in the code page";
  EXPECT_NE(installed.find("[HKEY_LOCAL_MACHINE\\" + l.key + "]"), std::string::npos) << installed;
  EXPECT_EQ(installed.find("[HKEY_LOCAL_MACHINE\\Software\\\x95]"), std::string::npos) << "a key cut at a second byte";
  EXPECT_EQ(e2e::Tidalix({"programs", m.root()}).out, l.product + "\n");

  std::string transcript = m.root() + "/../transcript.jsonl";
  r = e2e::Tidalix({"uninstall", m.root(), l.product},
                   {{"TIDALIX_ANSWERS", "OK,OK"}, {"TIDALIX_TRANSCRIPT", transcript}});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  std::vector<std::string> lines = platform::testing::ReadLines(transcript);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(json::parse(lines.back())["text"], l.done);
  EXPECT_TRUE(platform::testing::WaitUntil([&] {
    return e2e::Tree(m.root()).size() <= treeBefore.size() + 1;  // the install folder gone, Delme.bat there
  })) << "the batch file did not remove the install folder";
  auto r2 = e2e::Tidalix({"machine", "reboot", m.root()});
  ASSERT_EQ(r2.status, 0) << e2e::Describe(r2);
  EXPECT_NE(r2.out.find("deleted C:\\Delme.bat"), std::string::npos) << r2.out;

  std::vector<std::string> tree = e2e::TreeDiff(treeBefore, e2e::Tree(m.root()));
  EXPECT_EQ(tree, std::vector<std::string>{}) << Joined(tree);
  std::vector<std::string> reg = e2e::ExportDiff(regBefore, e2e::Export(m.root()));
  ASSERT_EQ(reg.size(), 1u) << Joined(reg);
  EXPECT_EQ(reg[0].find("+ [HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts] \"" +
                        l.fontValue + "\""),
            0u)
      << reg[0];
}

const Language kLanguages[] = {
    {"German", 1252, R"J({"product": "Übersetzer Werkzeuge", "installFolder": "{ProgramFiles}\\Übersetzer Werkzeuge",
      "uninstaller": "LÖSCHEN.EXE", "uninstallKey": "Übersetzer",
      "texts": {"caption": "Übersetzer entfernen", "confirm": "Übersetzer Werkzeuge vollständig entfernen?",
                "done": "Übersetzer Werkzeuge wurde entfernt.", "yes": "&Ja", "yesToAll": "Ja, &alle", "no": "&Nein",
                "noToAll": "N&ein, keine", "askReadOnly": "Schreibgeschützt:\n%s\nLöschen?"},
      "files": [{"name": "WÖRTER.EXE", "source": "a.exe"},
                {"folder": ".\\Hilfe\\Ärger", "name": "HÜLFE.TXT", "source": "help.txt"},
                {"folder": "{Fonts}", "name": "SCHÖN.TTF", "source": "font.ttf", "flags": ["font"], "fontName": "Schöne Schrift (TrueType)"},
                {"folder": "{Desktop}", "name": "Übersetzer.lnk", "target": "{ProgramFiles}\\Übersetzer Werkzeuge\\WÖRTER.EXE"}],
      "shortcuts": [{"folder": "{Programs}\\Übersetzer", "name": "Wörter.lnk", "target": "{ProgramFiles}\\Übersetzer Werkzeuge\\WÖRTER.EXE"}],
      "registry": [{"root": "HKLM", "subkey": "Software\\Übersetzer\\Einstellungen", "values": {"Größe": 3, "Pfad": "{ProgramFiles}\\Übersetzer Werkzeuge"}},
                   {"root": "HKLM", "subkey": "Software\\Übersetzer"}]})J",
     "Übersetzer Werkzeuge", "C:\\Program Files\\Übersetzer Werkzeuge\\LÖSCHEN.EXE", "Sch\xF6ne Schrift (TrueType)",
     "Software\\\xDC"
     "bersetzer\\Einstellungen",
     "Übersetzer Werkzeuge wurde entfernt."},
    // The second byte of 表 and ソ is 0x5C, of 翻 0x7C ('|'): neither a separator nor a forbidden character.
    {"Japanese", 932, R"J({"product": "翻訳ツール", "installFolder": "{ProgramFiles}\\翻訳ツール",
      "uninstaller": "削除.EXE", "uninstallKey": "表ソフト",
      "texts": {"caption": "翻訳ツールの削除", "confirm": "翻訳ツールを削除しますか?", "done": "翻訳ツールを削除しました。",
                "yes": "はい(&Y)", "yesToAll": "すべて(&A)", "no": "いいえ(&N)", "noToAll": "すべていいえ(&O)"},
      "files": [{"name": "翻訳.EXE", "source": "a.exe"},
                {"folder": ".\\ヘルプ", "name": "ヘルプ.TXT", "source": "help.txt"},
                {"folder": "{Fonts}", "name": "MINCHO.TTF", "source": "font.ttf", "flags": ["font"], "fontName": "明朝 (TrueType)"}],
      "shortcuts": [{"folder": "{Programs}\\翻訳ツール", "name": "翻訳.lnk", "target": "{ProgramFiles}\\翻訳ツール\\翻訳.EXE"}],
      "registry": [{"root": "HKLM", "subkey": "Software\\表示\\ソフト", "values": {"ソフト名": "翻訳", "@": "{ProgramFiles}\\翻訳ツール"}},
                   {"root": "HKLM", "subkey": "Software\\表示"}]})J",
     "翻訳ツール", "C:\\Program Files\\翻訳ツール\\削除.EXE", "\x96\xBE\x92\xA9 (TrueType)",
     "Software\\\x95\x5C\x8E\xA6\\\x83\x5C\x83\x74\x83\x67", "翻訳ツールを削除しました。"},
};

INSTANTIATE_TEST_SUITE_P(Languages, RoadLanguage, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
