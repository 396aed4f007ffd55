// SPDX-License-Identifier: MIT
// A product packed by another toolkit's installer: a manifest that leaves the texts out shows
// readable boxes in the machine's language, and `pack` writes the Uninstall key under the
// manifest's uninstallKey, in the folder the user chose, or refuses with the key it expects.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

const char kUninstall[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string Manifest(e2e::ManifestDir& dir, const std::string& folder = "{ProgramFiles}\\\\Blank Tool") {
  dir.Write("files/a.txt", "a");
  return dir.Write("m.json", R"({"product": "Blank Tool", "installFolder": ")" + folder +
                                 R"(", "uninstallKey": "BlankTool",
    "files": [{"folder": ".", "name": "A.TXT", "source": "files/a.txt", "readOnly": true}]})");
}

// The transcript of an uninstall with no texts in the manifest: confirmation, the write-protected
// prompt with its four buttons, the completion; nothing blank.
TEST(PackTexts, AManifestWithoutTextsShowsReadableBoxesInTheMachinesLanguage) {
  struct Case {
    const char* language;
    unsigned codepage;
    const char* caption;
    const char* confirmStarts;
    std::vector<const char*> buttons;  // of the prompt: yes, yes to all, no, no to all
  } cases[] = {
      {"en", 1252, "Blank Tool Uninstall", "This removes Blank Tool", {"&Yes", "Yes to &all", "&No", "N&o to all"}},
      {"de",
       1252,
       "Deinstallation von Blank Tool",
       "Blank Tool wird mit allen Komponenten",
       {"&Ja", "Ja, &alle", "&Nein", "Nein, &keine"}},
      {"tr",
       1254,
       "Blank Tool Kaldırma",
       "Blank Tool ve tüm bileşenleri",
       {"&Evet", "Tümüne e&vet", "&Hayır", "Tümüne ha&yır"}},
      {"ja",
       932,
       "Blank Tool のアンインストール",
       "Blank Tool とそのすべてのコンポーネント",
       {"はい(&Y)", "すべてはい(&A)", "いいえ(&N)", "すべていいえ(&O)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    e2e::ManifestDir dir;
    std::string m = dir.dir() + "/machine", transcript = dir.dir() + "/t.jsonl";
    auto r = e2e::Tidalix({"machine", "create", m, "--codepage", std::to_string(c.codepage), "--language", c.language});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    r = e2e::Tidalix({"install", Manifest(dir), "--machine", m});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    r = e2e::Tidalix({"uninstall", m, "Blank Tool"},
                     {{"TIDALIX_ANSWERS", "OK,YES,OK"}, {"TIDALIX_TRANSCRIPT", transcript}});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    std::vector<std::string> lines = platform::testing::ReadLines(transcript);
    ASSERT_EQ(lines.size(), 3u);
    nlohmann::json confirm = nlohmann::json::parse(lines[0]), prompt = nlohmann::json::parse(lines[1]),
                   done = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(confirm["caption"], c.caption);
    EXPECT_EQ(confirm["text"].get<std::string>().rfind(c.confirmStarts, 0), 0u) << confirm["text"];
    EXPECT_EQ(prompt["kind"], "dialog");
    EXPECT_EQ(prompt["title"], c.caption);
    const char* ids[] = {"6", "1001", "7", "1002"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(prompt["items"][ids[i]], c.buttons[i]) << ids[i];
    EXPECT_NE(prompt["items"]["1000"].get<std::string>().find("\\A.TXT"), std::string::npos) << prompt["items"]["1000"];
    EXPECT_NE(done["text"].get<std::string>().find("Blank Tool"), std::string::npos) << done["text"];
  }
  // A language the machine does not draw its buttons in, by --language, in its code page.
  e2e::ManifestDir dir;
  std::string m = dir.dir() + "/machine", transcript = dir.dir() + "/t.jsonl";
  ASSERT_EQ(e2e::Tidalix({"machine", "create", m, "--codepage", "1251"}).status, 0);
  auto r = e2e::Tidalix({"pack", Manifest(dir), "--machine", m, "--language", "ru"});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  r = e2e::Tidalix({"uninstall", m, "Blank Tool"}, {{"TIDALIX_ANSWERS", "CANCEL"}, {"TIDALIX_TRANSCRIPT", transcript}});
  std::vector<std::string> lines = platform::testing::ReadLines(transcript);
  ASSERT_EQ(lines.size(), 1u) << e2e::Describe(r);
  nlohmann::json confirm = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(confirm["caption"], "Удаление Blank Tool");
  EXPECT_EQ(confirm["text"].get<std::string>().rfind("Программа Blank Tool и все её компоненты", 0), 0u)
      << confirm["text"];
  // Built-in texts a code page cannot hold are refused, naming the way out.
  r = e2e::Tidalix({"pack", Manifest(dir), "--machine", m, "--language", "ja", "--out", "C:\\X\\U.EXE"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("texts.caption: left out, and code page 1251 cannot represent the built-in text of the language ja"),
      std::string::npos)
      << r.err;
}

TEST(PackTexts, TheUninstallKeyIsWrittenForTheChosenFolderOrRefusedNamingTheKeyExpected) {
  e2e::ManifestDir dir;
  TempMachine m;
  std::string manifest = Manifest(dir);
  std::string key = std::string(kUninstall) + "BlankTool";

  // --dry-run says what it would write, and writes nothing.
  auto treeBefore = e2e::Tree(m.root());
  std::string regBefore = e2e::Export(m.root());
  auto r = e2e::Tidalix({"pack", manifest, "--machine", m.root(), "--install-folder", "C:\\Apps\\Blank", "--dry-run"});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_NE(r.out.find("would write C:\\Apps\\Blank\\UNINST.EXE ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  built-in texts (en): caption, confirm, done, yes, yesToAll, no, noToAll, noMemory, badData, "
                       "askReadOnly, askShared\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("would write key " + key +
                       "\n  \"DisplayName\"=\"Blank Tool\"\n"
                       "  \"UninstallString\"=\"C:\\Apps\\Blank\\UNINST.EXE\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(e2e::TreeDiff(treeBefore, e2e::Tree(m.root())), std::vector<std::string>{});
  EXPECT_EQ(e2e::ExportDiff(regBefore, e2e::Export(m.root())), std::vector<std::string>{});

  // A key of another name that starts this uninstaller is refused, with the key the block removes.
  std::string other = dir.Write("other.reg", std::string("REGEDIT4\n\n[") + kUninstall +
                                                 "Blank Tool]\n\"DisplayName\"=\"Blank Tool\"\n"
                                                 "\"UninstallString\"=\"C:\\\\Apps\\\\Blank\\\\UNINST.EXE\"\n");
  ASSERT_EQ(e2e::Tidalix({"reg", "import", m.root(), other}).status, 0);
  r = e2e::Tidalix({"pack", manifest, "--machine", m.root(), "--install-folder", "C:\\Apps\\Blank"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(std::string(kUninstall) + "Blank Tool starts this uninstaller, but the uninstall removes " +
                       key + " (the manifest's \"uninstallKey\")"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(m.Exists("C:\\Apps\\Blank\\UNINST.EXE")) << "a refused key leaves no uninstaller behind";
  std::string drop = dir.Write("drop.reg", std::string("REGEDIT4\n\n[-") + kUninstall + "Blank Tool]\n");
  ASSERT_EQ(e2e::Tidalix({"reg", "import", m.root(), drop}).status, 0);

  // The uninstaller outside the folder the user chose would look for the files elsewhere.
  r = e2e::Tidalix(
      {"pack", manifest, "--machine", m.root(), "--install-folder", "C:\\Apps\\Blank", "--out", "C:\\U.EXE"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--out C:\\U.EXE: not in the install folder C:\\Apps\\Blank"), std::string::npos) << r.err;

  // Written: the list of programs shows it, and its uninstall goes from the folder chosen.
  m.Write("C:\\Apps\\Blank\\A.TXT", "a");
  r = e2e::Tidalix({"pack", manifest, "--machine", m.root(), "--install-folder", "C:\\Apps\\Blank"});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_EQ(r.out, "packed C:\\Apps\\Blank\\UNINST.EXE\nwrote key " + key + "\n");
  // Again: the key is there as it should be.
  r = e2e::Tidalix({"pack", manifest, "--machine", m.root(), "--install-folder", "C:\\Apps\\Blank"});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_EQ(r.out, "packed C:\\Apps\\Blank\\UNINST.EXE\nchecked key " + key + "\n");
  // A pack for another folder would take over the key of the first: refused.
  r = e2e::Tidalix({"pack", manifest, "--machine", m.root(), "--install-folder", "C:\\Elsewhere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find(key +
                 " is there and starts C:\\Apps\\Blank\\UNINST.EXE, not this uninstaller C:\\Elsewhere\\UNINST.EXE"),
      std::string::npos)
      << r.err;
  r = e2e::Tidalix({"programs", m.root()});
  EXPECT_EQ(r.out, "Blank Tool\n");
  r = e2e::Tidalix({"uninstall", m.root(), "Blank Tool"}, {{"TIDALIX_ANSWERS", "OK,OK"}});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_FALSE(m.Exists("C:\\Apps\\Blank\\A.TXT"));
  EXPECT_EQ(e2e::Tidalix({"programs", m.root()}).out, "");
}

}  // namespace
