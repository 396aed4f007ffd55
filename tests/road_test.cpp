// The whole road of an uninstall on NT and on 95: install the sample product, uninstall it
// confirmed, wait for the self-deletion, restart; the machine then holds what it held before
// the install, apart from what the rules keep. Also installs over itself, into a drive root, into
// the desktop folder and into a folder whose name needs quoting.
#include <gtest/gtest.h>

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
  EXPECT_NE(e2e::Tree(machine_.root())["drive_c/Program Files/Sample Tools/README.TXT"].find(" ro "), std::string::npos);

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

  Reboot();
  std::vector<std::string> tree = e2e::TreeDiff(treeBefore, e2e::Tree(machine_.root()));
  // On 95 the restart leaves WININIT.INI renamed to WININIT.BAK, as Windows does.
  std::vector<std::string> expectTree;
  if (!nt()) expectTree = {"+ drive_c/WINDOWS/WININIT.BAK"};
  EXPECT_EQ(tree, expectTree) << Joined(tree);
  // The uninstaller removes whole keys, never single values: the font's entry in the Fonts key
  // stays (its file is gone, so the restart loads nothing for it). The shared library's count is
  // back at 1, as before the install.
  std::vector<std::string> reg = e2e::ExportDiff(regBefore, e2e::Export(machine_.root()));
  EXPECT_EQ(reg, std::vector<std::string>{"+ [" + FontsKey() + "] \"Sample Sans (TrueType)\"=\"SAMPLE.TTF\""})
      << Joined(reg);
  EXPECT_EQ(e2e::Tidalix({"programs", machine_.root()}).out, "Other Product\n");
}

TEST_P(Road, InstallingOverItselfRaisesTheSharedCountAgain) {
  std::string manifest = e2e::Samples() + "/sample-product/manifest.json";
  Install(manifest);
  Install(manifest);
  std::string reg = e2e::Export(machine_.root());
  EXPECT_NE(reg.find("SAMPLESH.DLL\"=dword:00000002"), std::string::npos)
      << reg;
  EXPECT_EQ(e2e::Tidalix({"programs", machine_.root()}).out, "Sample Tools\n");
  // A silent run still asks about the read-only file; it neither confirms nor deletes itself.
  auto r = Uninstall("Sample Tools", "YES", true);
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  ASSERT_EQ(Transcript().size(), 1u) << Joined(platform::testing::ReadLines(transcript_));
  EXPECT_EQ(Transcript()[0]["kind"], "dialog");
  EXPECT_TRUE(machine_.Exists(System() + "\\SAMPLESH.DLL"));
  EXPECT_NE(e2e::Export(machine_.root()).find("SAMPLESH.DLL\"=dword:00000001"), std::string::npos);
  EXPECT_FALSE(machine_.Exists("C:\\Program Files\\Sample Tools\\TOOL.EXE"));
  EXPECT_FALSE(machine_.Exists("C:\\Program Files\\Sample Tools\\README.TXT"));
  EXPECT_FALSE(machine_.Exists("C:\\Program Files\\Sample Tools\\Help"));
  EXPECT_TRUE(machine_.Exists("C:\\Program Files\\Sample Tools\\REMOVER.EXE"));
  EXPECT_FALSE(machine_.Exists("C:\\Delme.bat"));
  EXPECT_EQ(e2e::Export(machine_.root()).find("Sample Server"), std::string::npos);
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
    std::string exe;  // Windows path of the uninstaller
    std::string gone; // a folder that must be gone at the end ("" = none)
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
    std::string manifest = dir.Write("m.json", R"({"product": "Placed", "installFolder": )" +
                                                   json(c.installFolder).dump() +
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
    "uninstaller": "KALDIR.EXE", "uninstallKey": "TR", )" + e2e::EnglishTexts("TR") + R"(,
    "files": [{"name": "ARAÇ.EXE", "source": "a"}, {"folder": ".\\Yardım", "name": "YARDIM.TXT", "source": "a"}]})");
  auto r = e2e::Tidalix({"install", manifest, "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_NE(r.out.find("copied C:\\Türkçe Araçlar\\ARAÇ.EXE"), std::string::npos) << r.out;
  // On disk the names are the code page's bytes.
  EXPECT_TRUE(std::filesystem::exists(m.root() + "/drive_c/T\xFCrk\xE7" "e Ara\xE7lar/ARA\xC7.EXE"));
  EXPECT_TRUE(std::filesystem::exists(m.root() + "/drive_c/T\xFCrk\xE7" "e Ara\xE7lar/Yard\xFDm/YARDIM.TXT"));
  EXPECT_EQ(e2e::Tidalix({"programs", m.root()}).out, "Türkçe Araçlar\n");
  auto d = e2e::Tidalix({"dump", "--machine", m.root(), "C:\\Türkçe Araçlar\\KALDIR.EXE"});
  EXPECT_NE(d.out.find("folder \".\\\\Yardım\" name \"YARDIM.TXT\""), std::string::npos) << e2e::Describe(d);
  r = e2e::Tidalix({"uninstall", m.root(), "Türkçe Araçlar"}, {{"TIDALIX_ANSWERS", "OK,OK"}});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_TRUE(platform::testing::WaitUntil([&] { return !std::filesystem::exists(m.root() + "/drive_c/T\xFCrk\xE7" "e Ara\xE7lar"); }));
}

}  // namespace
