// SPDX-License-Identifier: MIT
// The command line of tidalix: unknown words answered with the nearest known one, the machine
// taken the same way by every command, --version and help, choices without regard to case, the
// exit statuses, and the manual page and the bash, zsh and fish completion made from the help texts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

// The program is run as a user would run it, and each test judges the exit status and the two
// output streams that e2e::Tidalix hands back. This first test is a table of mistakes, all ending
// with 64 and a message on standard error; the later ones cover calls that work. Expected values
// are partly taken from other sources, such as the version from CMakeLists.txt, so the two cannot
// drift apart. Tests that ask about a product install it first, and the completion scripts are run
// in the real shells.
TEST(CommandLine, UnknownWordsGetTheNearestNameAndStatus64) {
  struct {
    std::vector<std::string> args;
    // A fragment looked for anywhere in standard error, so the text around it is free to change.
    const char* says;
  } cases[] = {
      {{"instal", "x.json"}, "unknown command \"instal\"; did you mean \"install\"?"},
      {{"machine", "craete", "/tmp/x"}, "tidalix machine: unknown command \"craete\"; did you mean \"create\"?"},
      {{"machine", "new"}, "unknown command \"new\" (commands: create, reboot, snapshot)"},
      {{"install", "--machnie", "/tmp/x", "m.json"}, "unknown option --machnie; did you mean \"--machine\"?"},
      {{"uninstall", "--silnet", "/tmp/x", "P"}, "did you mean \"--silent\"?"},
      {{"machine", "create", "/tmp/x", "--platform", "nt4"}, "\"nt4\" is not one of nt, 95"},
      {{"machine", "create", "/tmp/x", "--codepage", "65001"},
       "code page 65001 is not one the machine knows; accepted: 874, 932, 936, 949, 950, 1250 to 1258"},
      {{"pack", "m.json", "--machine", "/tmp/x", "--language", "xx"},
       "\"xx\" is not one of en, de, fr, es, tr, ja, ru, pl, cs, zh, ko"},
      {{"programs"}, "which machine? Name its folder with --machine MACHINE"},
      {{"uninstall", "/tmp/a", "P", "extra"}, "tidalix uninstall:"},
      {{"help", "instl"}, "no command \"instl\"; did you mean \"install\"?"},
      {{"completion", "ksh"}, "\"ksh\" is not one of bash, zsh, fish"},
      {{}, "Usage: tidalix"},
  };
  for (const auto& c : cases) {
    auto r = e2e::Tidalix(c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    // Not fatal, so one wrong row does not hide the rest. The last row has no arguments at all:
    // its usage text belongs on standard error with 64, while help that was asked for goes to
    // standard output with 0.
    EXPECT_EQ(r.status, 64) << line << "\n" << e2e::Describe(r);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << line << "\n" << r.err;
  }
}

TEST(CommandLine, VersionHelpAndChoicesWithoutRegardToCase) {
  // The version three ways, each the project version the build was configured with.
  std::ifstream lists(std::string(TIDALIX_SOURCE_TREE) + "/CMakeLists.txt");
  std::string text((std::istreambuf_iterator<char>(lists)), {});
  size_t at = text.find("project(tidalix VERSION ");
  ASSERT_NE(at, std::string::npos);
  at += std::strlen("project(tidalix VERSION ");
  // The version runs up to the next space: "VERSION 1.2.3 LANGUAGES" gives "1.2.3". A space must
  // therefore follow the number in CMakeLists.txt.
  std::string version = text.substr(at, text.find(' ', at) - at);
  for (const char* way : {"-V", "--version", "version"}) {
    auto r = e2e::Tidalix({way});
    EXPECT_EQ(r.status, 0) << way << "\n" << e2e::Describe(r);
    EXPECT_EQ(r.out, "tidalix " + version + "\n") << way;
  }
  // The help of `machine`, among the commands, names every subcommand it has.
  auto r = e2e::Tidalix({"--help"});
  ASSERT_EQ(r.status, 0);
  // The newline in the pattern ties the match to the start of a line. It stays as the first
  // character of the piece, which is why the end of the line is searched from position 1.
  std::string machineLine = r.out.substr(r.out.find("\n  machine "));
  machineLine = machineLine.substr(0, machineLine.find('\n', 1));
  std::string sub = e2e::Tidalix({"help", "machine"}).out;
  std::vector<std::string> names;
  // Each step finds a line indented by two spaces and takes its first word. For "\n  create " at
  // s, the word starts at s + 3, the space is at s + 9, and the length is 9 - 3 = 6. The ++s moves
  // past the match, or the same line would be found for ever. Any other indented line below the
  // heading would be taken for a name too and fail the comparison.
  for (size_t s = sub.find("Subcommands:\n"); s != std::string::npos && (s = sub.find("\n  ", s)) != std::string::npos;
       ++s)
    names.push_back(sub.substr(s + 3, sub.find(' ', s + 3) - s - 3));
  EXPECT_EQ(names, (std::vector<std::string>{"create", "reboot", "snapshot"})) << sub;
  for (const std::string& n : names) EXPECT_NE(machineLine.find(n), std::string::npos) << n << ": " << machineLine;
  for (std::vector<std::string> args : {std::vector<std::string>{"help", "machine", "create"},
                                        std::vector<std::string>{"machine", "create", "--help"}}) {
    r = e2e::Tidalix(args);
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_NE(r.out.find("Usage: tidalix machine create"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Examples:\n  tidalix machine create /tmp/m"), std::string::npos) << r.out;
  }
  r = e2e::Tidalix({"help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("uninstall"), std::string::npos) << r.out;

  e2e::ManifestDir dir;
  // The platform is typed in capitals and must come back in small letters, together with the code
  // page that applies when none is given.
  r = e2e::Tidalix({"machine", "create", dir.dir() + "/m", "--platform", "NT"});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_NE(r.out.find("(nt, code page 1252"), std::string::npos) << r.out;
}

TEST(CommandLine, EveryCommandTakesItsMachineAsOptionFirstWordOrEnvironment) {
  TempMachine m;
  // Everything asked below comes from this install: the product name, the SharedDLLs entry and the
  // uninstaller that dump reads.
  auto r = e2e::Tidalix({"install", e2e::Samples() + "/other-product/manifest.json", "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  // The same question three ways, and the positional install form too.
  std::map<std::string, std::string> env = {{"TIDALIX_MACHINE", m.root()}};
  // The first two rows run with no variable of their own, so the machine can only come from the
  // arguments; the third has nothing but the variable.
  struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  } programs[] = {{{"programs", m.root()}, {}}, {{"programs", "--machine", m.root()}, {}}, {{"programs"}, env}};
  for (const auto& c : programs) {
    r = e2e::Tidalix(c.args, c.env);
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_EQ(r.out, "Other Product\n");
  }
  const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  // All three run with the variable set as well. A machine named in the arguments beside it is no
  // conflict, and a first word that is a registry key must not be taken for the machine.
  for (const auto& args : {std::vector<std::string>{"reg", "export", m.root(), key},
                           std::vector<std::string>{"reg", "export", "--machine", m.root(), key},
                           std::vector<std::string>{"reg", "export", key}}) {
    r = e2e::Tidalix(args, env);
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_NE(r.out.find("SAMPLESH.DLL"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Shell Folders"), std::string::npos) << "only the one key";
  }
  // dump reads a Windows path in the machine, named either way, and a host path without one.
  for (const auto& [args, e] : std::vector<std::pair<std::vector<std::string>, std::map<std::string, std::string>>>{
           {{"dump", "C:\\Program Files\\Other Product\\UNINST.EXE"}, env},
           {{"dump", m.root(), "C:\\Program Files\\Other Product\\UNINST.EXE"}, {}},
           {{"dump", m.Host("C:\\Program Files\\Other Product\\UNINST.EXE")}, {}}}) {
    r = e2e::Tidalix(args, e);
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_NE(r.out.find("the block loads"), std::string::npos) << r.out;
  }
  // An option and a first word that both name a machine are one too many.
  r = e2e::Tidalix({"programs", "--machine", m.root(), m.root()});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("the machine is given twice"), std::string::npos) << r.err;
  // With the machine in the environment, the single word is the product name. The call is well
  // formed and merely finds nothing, so the status is 1 and not 64.
  r = e2e::Tidalix({"uninstall", "Nothing Like It"}, env);
  EXPECT_EQ(r.status, 1) << e2e::Describe(r);
  EXPECT_NE(r.err.find("no installed product is called \"Nothing Like It\""), std::string::npos) << r.err;
}

TEST(CommandLine, ManualPageAndCompletionComeFromTheHelpTexts) {
  auto man = e2e::Tidalix({"help", "--man"});
  ASSERT_EQ(man.status, 0);
  // With a start position of 0, rfind can match only at the very beginning, so this is a test for
  // a prefix.
  EXPECT_EQ(man.out.rfind(".TH TIDALIX 1", 0), 0u);
  // In roff a literal hyphen is written as \-, which is why the option and the sample path are
  // expected with backslashes.
  for (const char* part : {".SS \"tidalix machine create [MACHINE]\"", ".SS \"tidalix uninstall [MACHINE] [NAME]\"",
                           ".SS \"tidalix reg export", "\\fB\\-\\-platform nt|95\\fR", ".SH EXIT STATUS", ".B 64\n",
                           ".B 3\n", "tidalix install samples/sample\\-product/manifest.json"})
    EXPECT_NE(man.out.find(part), std::string::npos) << part;

  // The completion of each shell, loaded into that shell, completes commands, options, choices and
  // files. Each shell is handed the words typed (the last one being completed) as its completion
  // system would hand them; zsh's own candidates go through a stand-in for compadd that keeps the
  // ones the word begins, as zsh does.
  struct {
    // A space at the end means that a new, still empty word is being completed.
    const char* line;
    const char* expect;  // the candidates, in any order
  } cases[] = {
      {"tidalix ins", "install"},
      {"tidalix machine c", "create"},
      {"tidalix machine create /tmp/m --pl", "--platform"},
      {"tidalix machine create /tmp/m --platform ", "nt 95"},
      {"tidalix uninstall --s", "--silent"},
      {"tidalix reg ", "import export protect --help -h"},
  };
  // Making a set drops order, repeats and line breaks, in which the shells differ. Each word
  // counts as a candidate, so a description printed beside one would fail the comparison.
  auto sorted = [](const std::string& words) {
    std::istringstream in(words);
    std::set<std::string> s{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
    return s;
  };
  e2e::ManifestDir dir;
  const std::string zshCompadd =
      "compadd() { local -a cand m; if [[ $1 == -a ]]; then cand=(\"${(@P)2}\"); else [[ $1 == -- ]] && shift; "
      "cand=(\"$@\"); fi; m=(${(M)cand:#${PREFIX}*}); (( ${#m} )) || return 1; print -r -- \"$m[*]\"; }; "
      "_files() { print -r -- FILES; }; ";
  for (const char* shell : {"bash", "zsh", "fish"}) {
    SCOPED_TRACE(shell);
    std::string program = e2e::OnPath(shell);
    if (program.empty()) {
      // A shell that is not there fails the test instead of being passed over, and the loop still
      // tries the others.
      ADD_FAILURE() << shell << " is not installed (scripts/deps.sh installs it)";
      continue;
    }
    auto script = e2e::Tidalix({"completion", shell});
    ASSERT_EQ(script.status, 0) << e2e::Describe(script);
    std::string file = dir.Write(std::string("tidalix.") + shell, script.out);
    for (const auto& c : cases) {
      std::string line = c.line;
      bool empty = line.back() == ' ';
      std::string run;
      if (std::string(shell) == "bash")
        run = "source '" + file + "'; COMP_WORDS=(" + line + (empty ? "''" : "") +
              "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tidalix; echo \"${COMPREPLY[*]}\"";
      else if (std::string(shell) == "zsh")
        run = zshCompadd + "words=(" + line + (empty ? "''" : "") +
              "); CURRENT=${#words}; PREFIX=${words[CURRENT]}; source '" + file + "'";
      else run = "source '" + file + "'; complete -C '" + line + "'";
      std::vector<std::string> argv = {program, "-c", run};
      // Goes in before -c, giving zsh -f -c; it keeps the user's own startup files from changing
      // the result.
      if (std::string(shell) == "zsh") argv.insert(argv.begin() + 1, "-f");
      auto r = platform::testing::Run(argv, {}, "");
      EXPECT_EQ(sorted(r.out), sorted(c.expect)) << c.line << "\n" << r.out << r.err;
    }
  }
}

}  // namespace
