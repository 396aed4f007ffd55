// SPDX-License-Identifier: MIT
// What tidalix uninstall tells: with --log, every file, folder and key the uninstaller removed
// or kept and why, read from the machine's log; and, whatever the flags, a box that could not be
// shown or answered, with what that meant and how to answer it.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/e2e.h"
#include "windows.h"

namespace {
using platform::testing::TempMachine;

// A machine with Other Product and Sample Tools installed (they share SAMPLESH.DLL).
void InstallBoth(const TempMachine& m) {
  for (const char* product : {"other-product", "sample-product"}) {
    auto r = e2e::Tidalix({"install", e2e::Samples() + "/" + product + "/manifest.json", "--machine", m.root()});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  }
}

TEST(UninstallLog, TellsWhatWasRemovedAndWhatWasKeptAndWhy) {
  TempMachine m;
  InstallBoth(m);
  // This process holds TOOL.EXE open, so the uninstaller finds it in use and asks about it.
  HANDLE held = CreateFileA("C:\\Program Files\\Sample Tools\\TOOL.EXE", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto r = e2e::Tidalix({"uninstall", m.root(), "Sample Tools", "--log"}, {{"TIDALIX_ANSWERS", "OK,NO,NO,OK"}});
  CloseHandle(held);
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  for (const char* line : {
           "  asked    \"This removes Sample Tools and all of its parts from your computer. ...\" -> OK\n",
           "  removed  C:\\Program Files\\Sample Tools\\Help\\English\\INDEX.TXT\n",
           "  removed  folder C:\\Program Files\\Sample Tools\\Help\n",
           "  kept     C:\\Program Files\\Sample Tools\\TOOL.EXE (in use; answered No)\n",
           "  kept     C:\\Program Files\\Sample Tools\\README.TXT (write-protected; answered No)\n",
           "\" -> No\n",
           "  removed  C:\\WINNT\\Fonts\\SAMPLE.TTF\n",
           "  kept     C:\\WINNT\\System32\\SAMPLESH.DLL (shared count still 1: another product uses it)\n",
           "  kept     folder C:\\Program Files\\Sample Tools (not empty)\n",
           "  removed  key HKEY_LOCAL_MACHINE\\Software\\Sample Tools\n",
           "  removed  key HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SampleTools\n",
           "  later    C:\\Delme.bat (deleted at the next start)\n",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.err, "");

  // The machine's log itself: one JSON object a line, each with its process, the run first.
  std::ifstream in(m.root() + "/log/REMOVER.EXE.jsonl");
  std::vector<nlohmann::json> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0]["kind"], "run");
  EXPECT_EQ(lines[0]["program"], "C:\\Program Files\\Sample Tools\\REMOVER.EXE");
  bool inUse = false;
  for (const auto& l : lines) {
    EXPECT_TRUE(l.contains("process")) << l.dump();
    inUse =
        inUse || (l["kind"] == "file" && l["op"] == "delete" &&
                  l["path"] == "C:\\Program Files\\Sample Tools\\TOOL.EXE" && l["error"] == ERROR_SHARING_VIOLATION);
  }
  EXPECT_TRUE(inUse);
}

// Sample Tools alone: its shared DLL's count goes to 0 and the uninstaller asks about it; a file
// removed beforehand is missing, not kept; every kept line follows the question that kept it.
TEST(UninstallLog, EachLineTellsTheReasonThatHeldInTheOrderThingsHappened) {
  TempMachine m;
  auto r = e2e::Tidalix({"install", e2e::Samples() + "/sample-product/manifest.json", "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  ASSERT_TRUE(std::filesystem::remove(m.Host("C:\\Program Files\\Sample Tools\\Help\\HELP.TXT")));
  // OK confirms, Escape at the write-protected README.TXT, No to the shared DLL, OK at the end.
  r = e2e::Tidalix({"uninstall", m.root(), "Sample Tools", "--log"}, {{"TIDALIX_ANSWERS", "OK,ESC,NO,OK"}});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_EQ(r.out.find("another product uses it"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
  std::vector<std::string> inOrder = {
      "  missing  C:\\Program Files\\Sample Tools\\Help\\HELP.TXT\n",
      "  asked    \"The following file is write-protected: C:\\Program Files\\Sample Tool...\" -> Escape (No)\n",
      "  kept     C:\\Program Files\\Sample Tools\\README.TXT (write-protected; answered Escape (No))\n",
      "  asked    \"The following system file is no longer used by any program: C:\\WINN...\" -> No\n",
      "  kept     C:\\WINNT\\System32\\SAMPLESH.DLL (no longer used (shared count 0); answered No)\n",
      "  kept     folder C:\\Program Files\\Sample Tools (not empty)\n",
  };
  size_t at = 0;
  for (const std::string& line : inOrder) {
    size_t found = r.out.find(line, at);
    EXPECT_NE(found, std::string::npos) << "in this order: " << line << "\n" << r.out;
    if (found != std::string::npos) at = found + line.size();
  }
}

// Texts of a double-byte code page: quoted lines are cut between characters, and the report of
// tidalix try is UTF-8 that a strict decoder takes.
TEST(UninstallLog, TextsOfAnyCodePageAreCutBetweenCharactersAndTheReportIsUtf8) {
  e2e::ManifestDir dir;
  dir.Write("files/a.txt", "a");
  // "This program will be removed from the computer. Press OK to continue." and the like.
  std::string manifest = dir.Write("m.json", R"json({
  "product": "Nihongo", "installFolder": "{ProgramFiles}\\Nihongo", "uninstaller": "UNINST.EXE",
  "uninstallKey": "Nihongo", "codepage": 932,
  "texts": {"caption": "アンインストール", "confirm": "このプログラムをコンピュータから削除します。続けるには OK を押してください。よろしいですか?",
    "done": "削除しました。", "yes": "はい(&Y)", "yesToAll": "すべてはい(&A)", "no": "いいえ(&N)", "noToAll": "すべていいえ(&O)",
    "noMemory": "メモリが足りません。", "badData": "%s のデータが壊れています。",
    "askReadOnly": "このファイルは書き込み禁止です:\n%s\n削除しますか?", "askShared": "共有ファイルです:\n%s\n削除しますか?"},
  "files": [{"folder": ".", "name": "A.TXT", "source": "files/a.txt"}]})json");
  std::string report = dir.dir() + "/report.html";
  auto r = e2e::Tidalix({"try", manifest, "--codepage", "932", "--language", "ja", "--html", report});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  // 67 characters of the confirmation, then the dots: the cut is not inside a character.
  EXPECT_NE(r.out.find("  asked    \"このプログラムをコンピュータから削除します。続けるには OK "
                       "を押してください。よろしいですか?\" -> OK"),
            std::string::npos)
      << r.out;
  std::ifstream in(report, std::ios::binary);
  std::string html((std::istreambuf_iterator<char>(in)), {});
  ASSERT_NE(html.find("このプログラム"), std::string::npos);
  auto fault = e2e::NotUtf8At(html);
  EXPECT_FALSE(fault) << "not UTF-8 at byte " << *fault << ": "
                      << html.substr(static_cast<size_t>(std::max(*fault, 0L)), 40);
}

TEST(UninstallLog, ABoxThatCannotBeShownOrAnsweredIsAnErrorThatSaysWhatToDo) {
  struct {
    const char* answers;  // nullptr: no TIDALIX_ANSWERS (and no terminal)
    bool silent;
    std::vector<const char*> says;
    bool filesGone;
  } cases[] = {
      {nullptr,
       false,
       {"the box \"Sample Tools Uninstall\" (\"This removes Sample Tools", "could not be shown: there is no terminal",
        "Nothing was removed.", "Its answers: OK (OK), CANCEL (Cancel)",
        "TIDALIX_ANSWERS=OK tidalix uninstall --machine '"},
       false},
      {"OK,OK",
       false,
       {"TIDALIX_ANSWERS: the dialog \"Sample Tools Uninstall\" cannot answer \"OK\"; it takes YES (Yes), "
        "YESALL (Yes to all), NO (No), NOALL (No to all), ENTER, ESC",
        "could not be answered", "things were removed before it",
        // The Uninstall key went with the rest, so the uninstaller itself is named, with an
        // answer for the completion box after the one that failed.
        "Its Uninstall key is gone with what was removed", "TIDALIX_ANSWERS=OK,YES,OK tidalix run '"},
       true},
      {"YES",
       false,
       {"TIDALIX_ANSWERS: the message box \"Sample Tools Uninstall\" (OK, Cancel) cannot answer \"YES\"; it takes "
        "OK (OK), CANCEL (Cancel), ENTER, ESC, CLOSE",
        "Nothing was removed."},
       false},
      // Silent, with no screen: the product's key goes, but the write-protected prompt fails.
      {nullptr,
       true,
       {"a dialog could not be shown", "things were removed before it", "Its answers: YES, YESALL, NO, NOALL",
        "TIDALIX_ANSWERS=YES tidalix run '", "' 'C:\\Program Files\\Sample Tools\\REMOVER.EXE' /X\n"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers ? c.answers : "(no answers)");
    TempMachine m;
    InstallBoth(m);
    std::map<std::string, std::string> env;
    if (c.answers) env["TIDALIX_ANSWERS"] = c.answers;
    std::vector<std::string> args = {"uninstall", m.root(), "Sample Tools"};
    if (c.silent) args.push_back("--silent");
    auto r = e2e::Tidalix(args, env);
    EXPECT_EQ(r.status, 4) << e2e::Describe(r);
    for (const char* s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
    EXPECT_EQ(m.Exists("C:\\Program Files\\Sample Tools\\TOOL.EXE"), !c.filesGone);
    // A silent run leaves its uninstaller in place: the command the hint names finishes the
    // uninstall, the write-protected file going too.
    if (c.silent) {
      size_t at = r.err.rfind("  TIDALIX_ANSWERS=");
      ASSERT_NE(at, std::string::npos) << r.err;
      std::string hint = r.err.substr(at + 2, r.err.find('\n', at) - at - 2);
      auto finished = platform::testing::Run(
          {"/bin/sh", "-c", hint},
          {{"PATH", platform::testing::BinDir() + ":/usr/bin:/bin"}, {"TIDALIX_MACHINE", "\x01unset"}});
      EXPECT_EQ(finished.status, 0) << hint << "\n" << e2e::Describe(finished);
      EXPECT_FALSE(m.Exists("C:\\Program Files\\Sample Tools\\README.TXT")) << hint;
    }
  }
}

}  // namespace
