// SPDX-License-Identifier: MIT
// tidalix try (install, uninstall, restart, and what is left explained) and tidalix diff with
// machine snapshots.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

// The machine folder a try names in its first line ("... on a fresh machine DIR (nt, ...").
std::string MachineOf(const std::string& out) {
  // The result is the text between " machine " and the next " (". The 9 is the length of " machine
  // ", so for "... machine /tmp/m (nt, ..." the copy starts at the slash and stops before the
  // space. Without the marker the result is empty, which the caller has to rule out before using
  // it as a path.
  size_t at = out.find(" machine ");
  if (at == std::string::npos) return "";
  size_t end = out.find(" (", at);
  return out.substr(at + 9, end - at - 9);
}

// Each case runs a whole try without --machine, so no case sees what an earlier one left. The
// report path is made before the table because the second case passes it to --html; the page is
// read back once the loop is over.
TEST(Try, TheSampleProductLeavesOnlyTheFontsValueAndSaysWhy) {
  e2e::ManifestDir dir;
  std::string report = dir.dir() + "/report.html";
  struct {
    // Appended after "try" and the manifest path. The --allow pattern is in lower case while the
    // leftover is printed in mixed case, so the match has to ignore case; its final * covers the
    // value name that follows the bracketed key.
    std::vector<std::string> extra;
    // 3 when something is left that was not allowed, 0 when every leftover is allowed: the same
    // single font value gives 3 in the first case and 0 in the second.
    int status;
    // Fragments of the standard output, each searched for from its beginning, so their order is
    // not checked. In the case answered No, the count of 3 is README.TXT, the folder it keeps from
    // being empty, and the font value that stays in the plain case too.
    std::vector<const char*> says;
  } cases[] = {
      {{},
       3,
       {"== install\n", "== uninstall: C:\\Program Files\\Sample Tools\\REMOVER.EXE, answering ENTER",
        "  removed  C:\\Program Files\\Sample Tools\\README.TXT\n", "== restart\n  deleted C:\\Delme.bat\n",
        "  + [HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts] \"Sample Sans "
        "(TrueType)\"=\"SAMPLE.TTF\"\n"
        "      a value in a key that was there before the install: the uninstaller removes whole keys, not single "
        "values\n",
        "== result: 1 left behind, 1 not allowed: exit status 3\n"}},
      {{"--allow", "[hkey_local_machine\\software\\microsoft\\windows nt\\currentversion\\fonts]*", "--html", report},
       0,
       {"single values (allowed)\n", "== result: 1 left behind, 0 not allowed: exit status 0\n"}},
      {{"--platform", "95"},
       3,
       {"(95, code page 1252)", "  + C:\\WINDOWS\\WININIT.BAK\n", "as Windows 95 does (allowed)",
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts] \"Sample Sans (TrueType)\"",
        "1 not allowed"}},
      // Answered No at the write-protected prompt: the file stays, and so does its folder.
      {{"--answers", "OK,NO,YES,OK"},
       3,
       {"  + C:\\Program Files\\Sample Tools\\README.TXT\n      kept: write-protected; answered No\n",
        "  + C:\\Program Files\\Sample Tools\\\n      kept: not empty\n", "3 left behind, 3 not allowed"}},
      // Cancelled at the confirmation: everything stays, and that is why.
      {{"--answers", "CANCEL"},
       3,
       {"  + C:\\Program Files\\Sample Tools\\TOOL.EXE\n      the uninstall was not confirmed (answered Cancel), so it "
        "removed nothing\n",
        "  + [HKEY_LOCAL_MACHINE\\Software\\Sample Tools] (with 2 values)\n      the uninstall was not confirmed"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"try", e2e::Samples() + "/sample-product/manifest.json"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = e2e::Tidalix(args);
    // The first extra argument sits at index 2; the plain case has just two arguments, so the size
    // is tested before indexing.
    SCOPED_TRACE(args.size() > 2 ? args[2] : "(plain)");
    EXPECT_EQ(r.status, c.status) << e2e::Describe(r);
    for (const char* s : c.says) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    std::string machine = MachineOf(r.out);
    // An empty path does not exist either, so without this stop the next check would pass although
    // no machine folder had been found in the output.
    ASSERT_FALSE(machine.empty()) << r.out;
    EXPECT_FALSE(std::filesystem::exists(machine)) << "the fresh machine goes when the try is over";
  }
  std::ifstream in(report);
  std::string html((std::istreambuf_iterator<char>(in)), {});
  for (const char* part :
       {"<!DOCTYPE html>", "<pre>+- Sample Tools Uninstall ---", "The following file is write-protected:",
        "answered: Yes", "C:\\Program Files\\Sample Tools\\TOOL.EXE  size=", "What the install changed in the registry",
        "[HKEY_LOCAL_MACHINE\\Software\\Sample Tools] (with 2 values)", "(allowed)"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  // The escape character starts a terminal's control sequences, so finding none shows the boxes
  // went into the page as plain text.
  EXPECT_EQ(html.find("\x1b"), std::string::npos) << "no terminal attributes in the report";
}

TEST(Try, ADeliberateLeftoverIsNamedWithItsCauseOnTheMachineGiven) {
  TempMachine m;
  auto r = e2e::Tidalix({"try", e2e::Samples() + "/leftover-product/manifest.json", "--machine", m.root()});
  EXPECT_EQ(r.status, 3) << e2e::Describe(r);
  EXPECT_NE(
      r.out.find("  + [HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\LEFTOVER.EXE] "
                 "(with 1 value)\n      the manifest keeps it (\"removeOnUninstall\": false)"),
      std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find("such as --allow '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths]*'"),
      std::string::npos)
      << r.out;
  EXPECT_TRUE(std::filesystem::exists(m.root() + "/machine.ini")) << "a machine that was given stays";
  // Together with the check above: the machine folder outlives the try, but the product's file in
  // it is gone again.
  EXPECT_FALSE(m.Exists("C:\\Program Files\\Leftover Tools\\LEFTOVER.EXE"));

  // Answers that do not fit end the try with status 4; a manifest that is no JSON with 1.
  r = e2e::Tidalix({"try", e2e::Samples() + "/leftover-product/manifest.json", "--answers", "YES"});
  EXPECT_EQ(r.status, 4) << e2e::Describe(r);
  EXPECT_NE(r.err.find("could not be answered"), std::string::npos) << r.err;
  e2e::ManifestDir dir;
  // The parsed text is {"product": "C:\X"}. Counting from 1, the backslash is column 16 and the X
  // column 17; \X is no JSON escape, hence the 1:17 expected below.
  r = e2e::Tidalix({"try", dir.Write("bad.json", "{\"product\": \"C:\\X\"}")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.json:1:17: manifest: not valid JSON"), std::string::npos) << r.err;
}

// A key the install made only above a listed one stays after the uninstall, and the try says
// why; owned by the product ("ownedParents"), it is listed and goes with it.
TEST(Try, AParentKeyTheInstallMadeIsNamedAndGoesWhenOwned) {
  e2e::ManifestDir dir;
  dir.Write("tool.exe", "MZ tool");
  struct {
    // Spliced into the registry entry right after its "values" object, which is why the non-empty
    // text starts with a comma. The value 1 reaches one level up from Software\Maker\Tool, to
    // Software\Maker.
    const char* owned;
    int status;
    const char* says;
  } cases[] = {
      {"", 3,
       "  + [HKEY_LOCAL_MACHINE\\Software\\Maker]\n      made by the install as the parent of "
       "HKEY_LOCAL_MACHINE\\Software\\Maker\\Tool; list it under `registry` if the product owns it"},
      {R"(, "ownedParents": 1)", 0, "  nothing: the machine is as it was\n"},
  };
  // Both cases rewrite the same m.json and start on a fresh machine, so the owned text is the one
  // difference between them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owned);
    std::string manifest =
        dir.Write("m.json", R"({"product": "Maker Tool", "installFolder": "{ProgramFiles}\\Maker Tool",
      "uninstallKey": "MakerTool", )" +
                                e2e::EnglishTexts("Maker Tool") + R"(,
      "files": [{"name": "TOOL.EXE", "source": "tool.exe"}],
      "registry": [{"root": "HKLM", "subkey": "Software\\Maker\\Tool", "values": {"A": "1"})" +
                                c.owned + "}]}");
    auto r = e2e::Tidalix({"try", manifest});
    EXPECT_EQ(r.status, c.status) << e2e::Describe(r);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// Three states are compared: `before` is the untouched machine, `middle` has two new files, and
// the live machine then gets a changed file and registry edits. The snapshots must be taken
// between these steps, since each diff below relies on what its snapshot had already seen.
TEST(Diff, SnapshotsAndMachinesCompareFilesThenRegistry) {
  TempMachine m;
  e2e::ManifestDir dir;
  std::string before = dir.dir() + "/before.txt";
  auto r = e2e::Tidalix({"machine", "snapshot", m.root(), "--out", before});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  r = e2e::Tidalix({"diff", before, m.root()});
  EXPECT_EQ(r.out, "files (- removed, + added, ~ changed):\n  the same\nregistry:\n  the same\n");

  m.Write("C:\\Data\\NEW.TXT", "new");
  m.Write("C:\\WINNT\\Fonts\\OLD.TXT", "old");
  std::string middle = dir.dir() + "/middle.txt";
  ASSERT_EQ(e2e::Tidalix({"machine", "snapshot", "--machine", m.root(), "--out", middle}).status, 0);
  // Three bytes become seven, the sizes the diff from `middle` prints.
  m.Write("C:\\WINNT\\Fonts\\OLD.TXT", "changed");
  e2e::Tidalix({"reg", "import", m.root(),
                dir.Write("k.reg",
                          "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\New]\n\"A\"=\"1\"\n\"B\"=dword:00000002\n\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\n"
                          "\"ProgramFilesDir\"=\"D:\\\\Programs\"\n")});
  r = e2e::Tidalix({"diff", before, m.root()});
  EXPECT_EQ(r.status, 0);
  // OLD.TXT counts as added here although it was written twice, because `before` has no such file;
  // only against `middle` is it a change.
  for (const char* line : {"  + C:\\Data\\\n", "  + C:\\Data\\NEW.TXT\n", "  + C:\\WINNT\\Fonts\\OLD.TXT\n",
                           "  + [HKEY_LOCAL_MACHINE\\Software\\New] (with 2 values)\n",
                           "  ~ [HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion] \"ProgramFilesDir\"="
                           "\"C:\\\\Program Files\" -> \"D:\\\\Programs\"\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  r = e2e::Tidalix({"diff", middle, m.root()});
  EXPECT_NE(r.out.find("  ~ C:\\WINNT\\Fonts\\OLD.TXT (content changed, size=3 -> size=7)\n"), std::string::npos)
      << r.out;
  // NEW.TXT was already in `middle` and has not been touched since, so it must not be mentioned.
  EXPECT_EQ(r.out.find("NEW.TXT"), std::string::npos) << r.out;

  r = e2e::Tidalix({"diff", dir.Write("bad.txt", "tidalix snapshot 1\nfolder C:\\\nwhatever\n"), m.root()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.txt: line 3: unknown entry \"whatever\""), std::string::npos) << r.err;
}

}  // namespace

// A report asked for with --wine where the Windows build is not there: the boxes as the terminal
// draws them, and why they are not the Windows build's; --wine alone is refused, since only a
// report shows pictures.
TEST(Try, AReportWithoutTheWindowsBuildShowsTheTerminalFramesAndSaysWhy) {
  e2e::ManifestDir dir;
  std::string report = dir.dir() + "/report.html";
  // TIDALIX_WIN32_BIN names a folder that is never created, so the outcome does not depend on what
  // the build tree holds. The status stays 3, as in a plain try of this product: missing pictures
  // do not alter the verdict.
  auto r = e2e::Tidalix({"try", e2e::Samples() + "/sample-product/manifest.json", "--html", report, "--wine"},
                        {{"TIDALIX_WIN32_BIN", dir.dir() + "/no-build"}});
  EXPECT_EQ(r.status, 3) << e2e::Describe(r);
  EXPECT_NE(r.out.find("== the same uninstall on Wine, for the report's pictures of the boxes\n  not on Wine: "),
            std::string::npos)
      << r.out;
  // Read as binary so that the UTF-8 check below sees the bytes exactly as they were written.
  std::ifstream in(report, std::ios::binary);
  std::string html((std::istreambuf_iterator<char>(in)), {});
  for (const char* part : {"<h2>The boxes, as the terminal draws them</h2>\n<p>Not drawn by the Windows build: ",
                           "<pre>+- Sample Tools Uninstall ---", "answered: Yes"})
    EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
  EXPECT_EQ(html.find("<img"), std::string::npos);
  // Wine or not, the page is UTF-8 a strict decoder takes.
  auto fault = e2e::NotUtf8At(html);
  // The message is evaluated only when the expectation fails, so `fault` is dereferenced only when
  // it holds a position.
  EXPECT_FALSE(fault) << "not UTF-8 at byte " << *fault;

  r = e2e::Tidalix({"try", e2e::Samples() + "/sample-product/manifest.json", "--wine"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("--wine requires --html"), std::string::npos) << r.err;
}
