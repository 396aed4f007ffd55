// SPDX-License-Identifier: MIT
// The command interpreter running batch texts on fresh machines: what each built-in prints and
// does to the files, the messages of both platforms, and the interpreter as a program.
#include "platform/cmd/interpreter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/testing/testing.h"
#include "windows.h"

namespace cmd {
namespace {

using platform::testing::TempMachine;

// Runs batch texts in-process through RunText and compares the collected output and error streams
// byte for byte, then checks which files are left. Each test creates its TempMachine first, since
// the C: paths used by the batches and by direct calls such as CreateFileA belong to that machine.
// Every RunText call starts a new Session, so echo state and error level never carry from one run
// to the next, while files do. The last test starts the interpreter as a separate process instead
// and checks its exit status too.
struct Result {
  int level;
  std::string out, err;
};

// passThrough stays false, so the text gathers in the session. Echo starts on, which is why most
// batches begin with @echo off. Only %0 is set.
Result RunText(const std::string& text, bool nt = true) {
  Session s;
  s.nt = nt;
  s.args = {"C:\\TEST.BAT"};
  int level = RunBatchText(text, &s);
  return {level, s.out, s.err};
}

TEST(Interpreter, EchoesTextAndCommandsAsEchoIsOnOrOff) {
  TempMachine m;
  // With echo on, a command is preceded by an empty line and the prompt: "echo x" gives
  // "\r\nC:\>echo x\r\n" and then "x", while "@echo y" gives only "y". One blank after echo is
  // dropped and further ones are kept. The rem line prints nothing because rem swallows its "&"
  // and everything after it.
  struct Case {
    const char* batch;
    const char* out;
  } cases[] = {
      {"@echo off\r\necho hello  world\r\necho.\r\necho\r\n", "hello  world\r\n\r\nECHO is off.\r\n"},
      {"@echo off\r\necho on\r\necho\r\n", "\r\nC:\\>echo\r\nECHO is on.\r\n"},
      {"echo x\r\n@echo y\r\n", "\r\nC:\\>echo x\r\nx\r\ny\r\n"},
      {"@echo off\r\nrem nothing & echo shown?\r\ncls\r\n", "\f"},
      {"@echo off\r\necho \"a & b\" ^& c\r\necho 100%%\r\n", "\"a & b\" & c\r\n100%\r\n"},
  };
  for (const Case& c : cases) {
    Result r = RunText(c.batch);
    EXPECT_EQ(r.out, c.out) << c.batch;
    EXPECT_EQ(r.err, "") << c.batch;
  }
}

TEST(Interpreter, JumpsToLabelsWithoutRegardToCase) {
  TempMachine m;
  m.Write("C:\\one", "1");
  m.Write("C:\\two", "2");
  // An IF guards the rest of its line, goto included. Pass one deletes "one" and jumps, pass two
  // finds it gone, deletes "two" and jumps, and pass three finds neither and reaches "goto :End".
  // If the goto ran unguarded, the loop would not end.
  Result r = RunText(
      "@echo off\r\n:Again\r\necho pass\r\nif exist C:\\one del C:\\one & goto AGAIN\r\n"
      "if exist C:\\two del C:\\two & goto again\r\ngoto :End\r\necho skipped\r\n:end\r\necho done\r\n");
  EXPECT_EQ(r.out, "pass\r\npass\r\npass\r\ndone\r\n");
  EXPECT_FALSE(m.Exists("C:\\one"));
  EXPECT_FALSE(m.Exists("C:\\two"));

  // A missing label ends the batch, so "after" is not printed.
  r = RunText("@echo off\r\ngoto nowhere\r\necho after\r\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "The system cannot find the batch label specified - nowhere\r\n");
}

TEST(Interpreter, ReportsAnUnknownCommandInEachPlatformsWordsAndGoesOn) {
  TempMachine m;
  Result nt = RunText("@echo off\r\nfrobnicate now\r\necho next\r\n", true);
  EXPECT_EQ(nt.err,
            "'frobnicate' is not recognized as an internal or external command,\r\n"
            "operable program or batch file.\r\n");
  EXPECT_EQ(nt.out, "next\r\n");
  Result w95 = RunText("@echo off\r\nfrobnicate now\r\necho next\r\n", false);
  // The 95 form writes this message to standard output, so it appears in order with the echoed
  // text and err stays empty.
  EXPECT_EQ(w95.out, "Bad command or file name\r\nnext\r\n");
  EXPECT_EQ(w95.err, "");
}

TEST(Interpreter, DeletesFilesThroughTheStandIn) {
  TempMachine m;
  m.Write("C:\\Program Files\\A B\\x.txt", "x");
  m.Write("C:\\y.txt", "y");
  m.Write("C:\\z.txt", "z");
  m.Write("C:\\held.txt", "h");
  // Share mode 0 refuses other opens, deletion included, for as long as this handle is open.
  HANDLE held = CreateFileA("C:\\held.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // One del takes several names, separated here by a blank and a comma; the quotes keep the blanks
  // of the first path inside one name.
  Result r = RunText(
      "@echo off\r\ndel \"C:\\Program Files\\A B\\x.txt\" C:\\y.txt,C:\\z.txt\r\ndel C:\\nope.txt\r\n"
      "del C:\\held.txt\r\n");
  EXPECT_FALSE(m.Exists("C:\\Program Files\\A B\\x.txt"));
  EXPECT_FALSE(m.Exists("C:\\y.txt"));
  EXPECT_FALSE(m.Exists("C:\\z.txt"));
  EXPECT_TRUE(m.Exists("C:\\held.txt"));
  EXPECT_EQ(r.err,
            "Could Not Find C:\\nope.txt\r\n"
            "C:\\held.txt\r\nThe process cannot access the file because it is being used by another process.\r\n");
  CloseHandle(held);
  // The same del now succeeds silently, which shows that the open handle alone caused the refusal.
  EXPECT_EQ(RunText("@echo off\r\ndel C:\\held.txt\r\n").err, "");
  EXPECT_FALSE(m.Exists("C:\\held.txt"));
}

TEST(Interpreter, RemovesOnlyEmptyFolders) {
  TempMachine m;
  m.MakeFolder("C:\\Empty");
  m.MakeFolder("C:\\Also Empty");
  m.Write("C:\\Full\\f.txt", "f");
  Result r = RunText("@echo off\r\nrmdir C:\\Empty\r\nrd \"C:\\Also Empty\"\r\nrmdir C:\\Full\r\nrd C:\\Missing\r\n");
  EXPECT_FALSE(m.Exists("C:\\Empty"));
  EXPECT_FALSE(m.Exists("C:\\Also Empty"));
  EXPECT_TRUE(m.Exists("C:\\Full\\f.txt"));
  // Two messages for four commands: Full gives the first and Missing the second, while the two
  // successful removals print nothing.
  EXPECT_EQ(r.err, "The directory is not empty.\r\nThe system cannot find the file specified.\r\n");
}

// On NT a file deleted while a handle that shares deletion is open keeps its name: IF EXIST
// sees it and its folder is not empty, until the handle closes.
TEST(Interpreter, SeesAFileDeletedWhileOpenUntilItsLastHandleCloses) {
  TempMachine m;
  m.Write("C:\\Dir\\f.txt", "f");
  HANDLE h = CreateFileA("C:\\Dir\\f.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(DeleteFileA("C:\\Dir\\f.txt"));
  // Run twice unchanged, so that closing h is the only difference between the two results.
  const char batch[] = "@echo off\r\nif exist C:\\Dir\\f.txt echo still there\r\nrmdir C:\\Dir\r\n";
  Result r = RunText(batch);
  EXPECT_EQ(r.out, "still there\r\n");
  EXPECT_EQ(r.err, "The directory is not empty.\r\n");
  CloseHandle(h);
  r = RunText(batch);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(m.Exists("C:\\Dir"));
}

// "FOLDER\NUL" names the NUL device in that folder, on both platforms: it exists exactly when
// the folder does, which is how a batch tells a folder from a file or from nothing.
TEST(Interpreter, TellsAFolderByItsNulDevice) {
  TempMachine m;
  m.MakeFolder("C:\\Dir");
  m.MakeFolder("C:\\A B");
  m.Write("C:\\file.txt", "f");
  for (bool nt : {true, false}) {
    Result r = RunText(
        "@echo off\r\nif exist C:\\Dir\\NUL echo dir\r\nif exist \"C:\\A B\\nul\" echo quoted\r\n"
        "if exist C:\\file.txt\\NUL echo file\r\nif exist C:\\Gone\\NUL echo gone\r\n"
        "if not exist C:\\Gone\\NUL echo not gone\r\n",
        nt);
    EXPECT_EQ(r.out, "dir\r\nquoted\r\nnot gone\r\n") << (nt ? "NT" : "95");
    EXPECT_EQ(r.err, "");
  }
}

TEST(Interpreter, RunsConditionalCommandsAndRedirections) {
  TempMachine m;
  m.Write("C:\\there.txt", "t");
  // The failed del skips "yes" and runs "no", and its message goes to err.txt, not r.err. A false
  // IF skips both of its echoes, since the "&" belongs to its body. The output of "echo lost" goes
  // into the pipe and never reaches r.out.
  Result r = RunText(
      "@echo off\r\n"
      "del C:\\nope.txt 2>C:\\err.txt && echo yes || echo no\r\n"
      "if exist C:\\there.txt echo found & echo both\r\n"
      "if not exist C:\\there.txt echo wrong & echo wrong too\r\n"
      "echo first>C:\\out.txt\r\n"
      "echo second >> C:\\out.txt\r\n"
      "echo lost | rem\r\n"
      "sort < C:\\missing.txt\r\n");
  EXPECT_EQ(r.out, "no\r\nfound \r\nboth\r\n");  // echo keeps the blank before an operator
  EXPECT_EQ(m.Read("C:\\err.txt"), "Could Not Find C:\\nope.txt\r\n");
  EXPECT_EQ(m.Read("C:\\out.txt"), "first\r\nsecond \r\n");
  EXPECT_EQ(r.err, "The system cannot find the file specified.\r\n");
}

TEST(Interpreter, ExpandsTheEnvironmentAndArguments) {
  TempMachine m;
  // Set in upper case and read in lower case, to show that variable names match without regard to
  // case.
  setenv("TIDALIX_INTERPRETER_PROBE", "C:\\Probe", 1);
  Result r = RunText("@echo off\r\necho %tidalix_interpreter_probe%\\x %0 [%NOT_DEFINED_HERE%]\r\n");
  unsetenv("TIDALIX_INTERPRETER_PROBE");
  EXPECT_EQ(r.out, "C:\\Probe\\x C:\\TEST.BAT []\r\n");
}

// The interpreter as the machine runs it: the program copied to COMSPEC.
TEST(Interpreter, RunsABatchFileAsAProgramOfTheMachine) {
  TempMachine m;
  m.Write("C:\\job.bat", "@echo off\r\necho %1 and %2\r\nnosuch\r\n");
  // The child finds this test's machine through TIDALIX_MACHINE. The arguments after "/c" become
  // %0 onwards, so "one" is %1.
  auto r = platform::testing::Run({m.Host("C:\\WINNT\\System32\\CMD.EXE"), "/c", "C:\\job.bat", "one", "two"},
                                  {{"TIDALIX_MACHINE", m.root()}});
  EXPECT_EQ(r.out, "one and two\r\n");
  EXPECT_EQ(r.err,
            "'nosuch' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n");
  // A host exit status keeps only the low eight bits of the error level: 9009 is 35 * 256 + 49, so
  // 49 arrives.
  EXPECT_EQ(r.status, 9009 & 0xff);

  r = platform::testing::Run({m.Host("C:\\WINNT\\System32\\CMD.EXE"), "/c", "C:\\missing.bat"},
                             {{"TIDALIX_MACHINE", m.root()}});
  EXPECT_EQ(r.err, "The system cannot find the file specified.\r\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace cmd
