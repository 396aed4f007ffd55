// What tidalix uninstall tells: with --log, every file, folder and key the uninstaller removed
// or kept and why, read from the machine's log; and, whatever the flags, a box that could not be
// shown or answered, with what that meant and how to answer it.
#include <gtest/gtest.h>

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
    inUse = inUse || (l["kind"] == "file" && l["op"] == "delete" &&
                      l["path"] == "C:\\Program Files\\Sample Tools\\TOOL.EXE" && l["error"] == ERROR_SHARING_VIOLATION);
  }
  EXPECT_TRUE(inUse);
}

TEST(UninstallLog, ABoxThatCannotBeShownOrAnsweredIsAnErrorThatSaysWhatToDo) {
  struct {
    const char* answers;  // nullptr: no TIDALIX_ANSWERS (and no terminal)
    bool silent;
    std::vector<const char*> says;
    bool filesGone;
  } cases[] = {
      {nullptr, false,
       {"the box \"Sample Tools Uninstall\" (\"This removes Sample Tools", "could not be shown: there is no terminal",
        "Nothing was removed.", "Its answers: OK (OK), CANCEL (Cancel)",
        "TIDALIX_ANSWERS=OK tidalix uninstall --machine '"},
       false},
      {"OK,OK", false,
       {"TIDALIX_ANSWERS: the dialog \"Sample Tools Uninstall\" cannot answer \"OK\"; it takes YES (Yes), "
        "YESALL (Yes to all), NO (No), NOALL (No to all), ENTER, ESC",
        "could not be answered", "things were removed before it", "TIDALIX_ANSWERS=OK,YES tidalix uninstall"},
       true},
      {"YES", false,
       {"TIDALIX_ANSWERS: the message box \"Sample Tools Uninstall\" (OK, Cancel) cannot answer \"YES\"; it takes "
        "OK (OK), CANCEL (Cancel), ENTER, ESC, CLOSE",
        "Nothing was removed."},
       false},
      // Silent, with no screen: the product's key goes, but the write-protected prompt fails.
      {nullptr, true,
       {"a dialog could not be shown", "things were removed before it", "Its answers: YES, YESALL, NO, NOALL",
        "TIDALIX_ANSWERS=YES tidalix uninstall --machine '", "' 'Sample Tools' --silent"},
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
  }
}

}  // namespace
