// SPDX-License-Identifier: MIT
// Reading an uninstall's log: what ended removed or kept, and why.
#include "tools/tidalix/uninstall_log.h"

#include <gtest/gtest.h>

namespace tidalix {
namespace {

std::string Op(const char* kind, const char* op, const char* path, int error) {
  return std::string("{\"kind\":\"") + kind + "\",\"op\":\"" + op + "\",\"path\":\"" + path +
         "\",\"error\":" + std::to_string(error) + ",\"process\":7}";
}
std::string Prompt(const char* file, int answer, const char* by = "\"button\"") {
  return std::string(
             "{\"kind\":\"dialog\",\"template\":109,\"title\":\"T\",\"items\":{\"6\":\"&Yes\",\"1001\":\"Yes "
             "to &all\",\"1000\":\"The following file is write-protected:\\n") +
         file + "\\nDelete?\",\"7\":\"&No\",\"1002\":\"N&o to all\"},\"answer\":" + std::to_string(answer) +
         ",\"by\":" + by + ",\"screen\":\"scripted\"}";
}

TEST(RunLog, EachThingEndsRemovedOrKeptWithItsReason) {
  std::vector<std::string> lines = {
      "{\"kind\":\"run\",\"program\":\"C:\\\\P\\\\U.EXE\",\"process\":7}",
      Op("file", "delete", "C:\\\\P\\\\A.TXT", 0),
      Op("file", "delete", "C:\\\\P\\\\B.TXT", 5),
      Prompt("C:\\\\P\\\\B.TXT", 1002),  // No to all: later write-protected files are not asked about
      Op("file", "delete", "C:\\\\P\\\\C.TXT", 5),
      Op("file", "delete", "C:\\\\P\\\\GONE.TXT", 2),
      Op("folder", "remove", "C:\\\\P\\\\Sub", 0),
      Op("folder", "remove", "C:\\\\p\\\\sub", 2),  // a second try, in another case, at what is gone
      Op("folder", "remove", "C:\\\\P", 145),
      Op("key", "delete", "HKEY_LOCAL_MACHINE\\\\Software\\\\P", 5),
      Op("file", "delete at restart", "C:\\\\Delme.bat", 0),
      "{\"kind\":\"key\",\"op\":\"set value\",\"path\":\"HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\"
      "CurrentVersion\\\\SharedDLLs\",\"value\":\"C:\\\\S\\\\SH.DLL\",\"data\":\"2\",\"error\":0}",
      "{\"kind\":\"something new\",\"process\":7}",
      "not json at all",
  };
  RunLog run = ReadRunLog(lines);
  struct {
    const char* kind;
    const char* path;
    bool removed;
    const char* reason;
  } cases[] = {
      {"file", "C:\\P\\A.TXT", true, ""},
      {"file", "C:\\P\\B.TXT", false, "write-protected; answered No to all"},
      {"file", "C:\\P\\C.TXT", false, "write-protected; answered No to all"},
      {"file", "c:\\p\\gone.txt", false, ""},  // missing, and so not kept either
      {"folder", "C:\\P\\Sub", true, ""},
      {"folder", "C:\\P", false, "not empty"},
      {"key", "HKEY_LOCAL_MACHINE\\Software\\P", false, "access denied (protected, or it has subkeys)"},
      {"file", "C:\\S\\SH.DLL", false, "shared count still 2: another product uses it"},
  };
  for (const auto& c : cases) {
    const LogOutcome* o = FindOutcome(run, c.kind, c.path);
    ASSERT_NE(o, nullptr) << c.path;
    EXPECT_EQ(o->removed, c.removed) << c.path;
    EXPECT_EQ(o->reason, c.reason) << c.path;
  }
  EXPECT_TRUE(FindOutcome(run, "file", "C:\\P\\GONE.TXT")->missing);
  EXPECT_FALSE(FindOutcome(run, "folder", "C:\\P")->missing);
  const LogOutcome* later = FindOutcome(run, "file", "C:\\Delme.bat");
  ASSERT_NE(later, nullptr);
  EXPECT_TRUE(later->laterAtRestart);
  EXPECT_EQ(run.removedCount, 2u) << "A.TXT and Sub; a deletion at the next start is not yet done";
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].answer, "No to all");
  EXPECT_EQ(run.boxes[0].buttons, (std::vector<std::string>{"Yes", "Yes to all", "No", "No to all"}));
  EXPECT_EQ(FailedBoxReport(run, "again"), "") << "every box was answered";
}

std::string Shared(const char* file, const char* count) {
  return std::string(
             "{\"kind\":\"key\",\"op\":\"set value\",\"path\":\"HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\"
             "Windows\\\\CurrentVersion\\\\SharedDLLs\",\"value\":\"") +
         file + "\",\"data\":\"" + count + "\",\"error\":0,\"process\":7}";
}
std::string AskShared(const char* file, int answer) {
  return std::string(
             "{\"kind\":\"messagebox\",\"caption\":\"T\",\"text\":\"The following shared file is no longer "
             "used:\\n") +
         file + "\\nDelete it?\",\"style\":36,\"answer\":" + std::to_string(answer) +
         ",\"by\":\"button\",\"buttons\":[\"&Yes\",\"&No\"],\"screen\":\"scripted\"}";
}

// The readable lines tell things in the order they happened, each with the reason that held and
// each answer by name: a file kept by an answer comes after the question, a shared file whose
// count reached 0 is kept by the No to "no longer used", not by another product.
TEST(RunLog, LinesComeInTheOrderThingsHappenedWithTheReasonThatHeld) {
  struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> readable;
  } cases[] = {
      {"shared count reached 0, answered No",
       {Shared("C:\\\\S\\\\SH.DLL", "0"), AskShared("C:\\\\S\\\\SH.DLL", 7)},
       {"asked    \"The following shared file is no longer used: C:\\S\\SH.DLL Delete it?\" -> No",
        "kept     C:\\S\\SH.DLL (no longer used (shared count 0); answered No)"}},
      {"shared count reached 0, answered Yes",
       {Shared("C:\\\\S\\\\SH.DLL", "0"), AskShared("C:\\\\S\\\\SH.DLL", 6),
        Op("file", "delete", "C:\\\\S\\\\SH.DLL", 0)},
       {"asked    \"The following shared file is no longer used: C:\\S\\SH.DLL Delete it?\" -> Yes",
        "removed  C:\\S\\SH.DLL"}},
      {"shared count still held",
       {Shared("C:\\\\S\\\\SH.DLL", "1")},
       {"kept     C:\\S\\SH.DLL (shared count still 1: another product uses it)"}},
      {"in use, answered No",
       {Op("file", "delete", "C:\\\\P\\\\T.EXE", 32), Prompt("C:\\\\P\\\\T.EXE", 7)},
       {"asked    \"The following file is write-protected: C:\\P\\T.EXE Delete?\" -> No",
        "kept     C:\\P\\T.EXE (in use; answered No)"}},
      {"write-protected, Escape",
       {Op("file", "delete", "C:\\\\P\\\\R.TXT", 5), Prompt("C:\\\\P\\\\R.TXT", 2, "\"escape\"")},
       {"asked    \"The following file is write-protected: C:\\P\\R.TXT Delete?\" -> Escape (No)",
        "kept     C:\\P\\R.TXT (write-protected; answered Escape (No))"}},
      {"write-protected, the close box",
       {Op("file", "delete", "C:\\\\P\\\\R.TXT", 5), Prompt("C:\\\\P\\\\R.TXT", 2, "\"close\"")},
       {"asked    \"The following file is write-protected: C:\\P\\R.TXT Delete?\" -> Close (No)",
        "kept     C:\\P\\R.TXT (write-protected; answered Close (No))"}},
      {"write-protected, a log that does not say how",
       {Op("file", "delete", "C:\\\\P\\\\R.TXT", 5), Prompt("C:\\\\P\\\\R.TXT", 2, "null")},
       {"asked    \"The following file is write-protected: C:\\P\\R.TXT Delete?\" -> Escape or Close (No)",
        "kept     C:\\P\\R.TXT (write-protected; answered Escape or Close (No))"}},
      {"answered Yes, then still in use and No",
       {Op("file", "delete", "C:\\\\P\\\\R.TXT", 5), Prompt("C:\\\\P\\\\R.TXT", 6),
        Op("file", "delete", "C:\\\\P\\\\R.TXT", 32), Prompt("C:\\\\P\\\\R.TXT", 7)},
       {"asked    \"The following file is write-protected: C:\\P\\R.TXT Delete?\" -> Yes",
        "asked    \"The following file is write-protected: C:\\P\\R.TXT Delete?\" -> No",
        "kept     C:\\P\\R.TXT (in use; answered No)"}},
      {"the question failed",
       {Op("file", "delete", "C:\\\\P\\\\R.TXT", 5), Prompt("C:\\\\P\\\\R.TXT", -1, "null")},
       {"asked    \"The following file is write-protected: C:\\P\\R.TXT Delete?\" -> not answered (the box failed)",
        "kept     C:\\P\\R.TXT (write-protected; the question was not answered (the box failed))"}},
      {"not there",
       {Op("file", "delete", "C:\\\\P\\\\GONE.TXT", 2), Op("folder", "remove", "C:\\\\P\\\\Old", 3)},
       {"missing  C:\\P\\GONE.TXT", "missing  folder C:\\P\\Old"}},
      {"Escape at a box with Cancel",
       {"{\"kind\":\"messagebox\",\"text\":\"Go on?\",\"style\":1,\"answer\":2,\"by\":\"escape\",\"buttons\":[\"OK\","
        "\"Cancel\"]}"},
       {"asked    \"Go on?\" -> Escape (Cancel)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadRunLog(c.lines).readable, c.readable);
  }
  // Replaying a run answers each box as it was answered.
  RunLog escaped = ReadRunLog({Prompt("C:\\\\P\\\\R.TXT", 2, "\"escape\""), Prompt("C:\\\\P\\\\Q.TXT", -1, "null")});
  EXPECT_NE(FailedBoxReport(escaped, "again").find("TIDALIX_ANSWERS=ESC,YES again"), std::string::npos)
      << FailedBoxReport(escaped, "again");
  // The run goes on past a box that failed: the boxes after it get their answers too. Once the
  // run took the product's Uninstall key, the uninstaller itself is the command that finishes it.
  std::vector<std::string> half = {
      "{\"kind\":\"run\",\"program\":\"C:\\\\P\\\\UNINST.EXE\",\"commandLine\":\"/X\",\"process\":7}",
      Prompt("C:\\\\P\\\\R.TXT", -1, "null"), Prompt("C:\\\\P\\\\Q.TXT", 7), Prompt("C:\\\\P\\\\S.TXT", -1, "null"),
      Op("key", "delete", "HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\P",
         0)};
  struct {
    size_t lines;
    const char* machine;
    const char* says;
  } hints[] = {
      {4, "/m", "TIDALIX_ANSWERS=YES,NO,YES again\n"},
      {5, "", "TIDALIX_ANSWERS=YES,NO,YES again\n"},
      {5, "/m/it's", "TIDALIX_ANSWERS=YES,NO,YES tidalix run '/m/it'\\''s' 'C:\\P\\UNINST.EXE' /X\n"},
  };
  for (const auto& c : hints) {
    std::vector<std::string> lines(half.begin(), half.begin() + static_cast<long>(c.lines));
    std::string report = FailedBoxReport(ReadRunLog(lines), "again", c.machine);
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
  }
}

// A quoted text is cut between characters, whatever the script: the line stays UTF-8.
TEST(RunLog, ShortTextsAreCutBetweenCharacters) {
  struct {
    std::string text;
    size_t most;
    std::string shown;
  } cases[] = {
      {"short\ntext", 70, "short text"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghijk", 10, "abcdefg..."},
      // Japanese, three bytes a character: seven characters and the dots, not 7 bytes.
      {"\xE3\x81\x93\xE3\x81\xAE\xE3\x82\xB3\xE3\x83\xB3\xE3\x83\x94\xE3\x83\xA5\xE3\x83\xBC\xE3\x82\xBF\xE3\x81\x8B"
       "\xE3\x82\x89\xE5\x89\x8A",
       10, "\xE3\x81\x93\xE3\x81\xAE\xE3\x82\xB3\xE3\x83\xB3\xE3\x83\x94\xE3\x83\xA5\xE3\x83\xBC..."},
      // Turkish, two bytes and one mixed.
      {"\xC4\xB0\xC5\x9F\xC3\xA7\xC4\xB1 kald\xC4\xB1r\xC4\xB1ld\xC4\xB1", 8, "\xC4\xB0\xC5\x9F\xC3\xA7\xC4\xB1 ..."},
      // A four-byte character at the cut.
      {"ab\xF0\x9F\x98\x80"
       "cdefghij",
       6, "ab\xF0\x9F\x98\x80..."},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortText(c.text, c.most), c.shown) << c.text;
}

// A log line is written by the machine, but the log is a file anyone may change: a field of another
// type, or an item id the transcript never writes, is read as missing.
TEST(RunLog, FieldsOfAnotherTypeOrUnknownItemIdsReadAsMissing) {
  std::vector<std::string> lines = {
      "{\"kind\":7,\"op\":\"delete\",\"path\":\"C:\\\\X\",\"error\":0}",
      "{\"kind\":\"file\",\"op\":[1],\"path\":\"C:\\\\Y\",\"error\":0}",
      "{\"kind\":\"file\",\"op\":\"delete\",\"path\":\"C:\\\\A\",\"error\":\"5\"}",
      "{\"kind\":\"folder\",\"op\":\"remove\",\"path\":\"C:\\\\B\",\"error\":1.5e300}",
      "{\"kind\":\"key\",\"op\":\"set value\",\"path\":\"HKEY_LOCAL_MACHINE\\\\SharedDLLs\",\"value\":\"C:\\\\S\","
      "\"data\":2,\"error\":0}",
      // "01" and "1002x" are no ids the transcript writes; "7" has no text.
      "{\"kind\":\"dialog\",\"title\":5,\"items\":{\"01\":\"&OK\",\"6\":\"&Yes\",\"1002x\":\"N&o to all\",\"7\":null},"
      "\"answer\":\"6\",\"screen\":\"scripted\"}",
      "{\"kind\":\"messagebox\",\"caption\":\"C\",\"text\":[],\"style\":\"4\",\"buttons\":\"OK\",\"answer\":1}",
  };
  RunLog run = ReadRunLog(lines);
  EXPECT_EQ(FindOutcome(run, "file", "C:\\X"), nullptr);
  EXPECT_EQ(FindOutcome(run, "file", "C:\\Y"), nullptr);
  struct {
    const char* kind;
    const char* path;
    bool removed;
    const char* reason;
  } cases[] = {
      {"file", "C:\\A", true, ""},  // an error that is no number counts as none
      {"folder", "C:\\B", true, ""},
      {"file", "C:\\S", false, "shared count still ?: another product uses it"},
  };
  for (const auto& c : cases) {
    const LogOutcome* o = FindOutcome(run, c.kind, c.path);
    ASSERT_NE(o, nullptr) << c.path;
    EXPECT_EQ(o->removed, c.removed) << c.path;
    EXPECT_EQ(o->reason, c.reason) << c.path;
  }
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[0].caption, "");
  EXPECT_EQ(run.boxes[0].buttons, (std::vector<std::string>{"Yes", ""}));
  EXPECT_EQ(run.boxes[0].words, (std::vector<std::string>{"YES", "NO"}));
  EXPECT_EQ(run.boxes[0].answer, "");
  EXPECT_FALSE(run.boxes[0].failed);
  EXPECT_EQ(run.boxes[1].text, "");
  EXPECT_EQ(run.boxes[1].buttons, (std::vector<std::string>{"OK"}));  // style 0 for a style that is no number
  EXPECT_EQ(run.boxes[1].answer, "OK");
}

// Boxes as ANSWER.EXE records them on Wine: no style, the buttons as drawn, a picture. The
// type is the one with as many buttons that holds the answer, so the answer reads by its label.
TEST(RunLog, ABoxSeenFromOutsideIsAnsweredByItsLabelAndKeepsItsPicture) {
  struct {
    const char* buttons;
    int answer;
    const char* reads;
  } cases[] = {
      {"[\"OK\"]", 1, "OK"},
      {"[\"OK\",\"Cancel\"]", 2, "Cancel"},
      {"[\"&Yes\",\"&No\"]", 6, "Yes"},
      {"[\"&Yes\",\"&No\"]", 7, "No"},
      {"[\"&Yes\",\"&No\",\"Cancel\"]", 2, "Cancel"},
      {"[\"&Abort\",\"&Retry\",\"&Ignore\"]", 4, "Retry"},
  };
  for (const auto& c : cases) {
    RunLog run = ReadRunLog({std::string("{\"kind\":\"messagebox\",\"owner\":true,\"caption\":\"C\",\"text\":\"T\","
                                         "\"buttons\":") +
                             c.buttons + ",\"answer\":" + std::to_string(c.answer) + ",\"picture\":\"box-1.png\"}"});
    ASSERT_EQ(run.boxes.size(), 1u) << c.buttons;
    EXPECT_EQ(run.boxes[0].answer, c.reads) << c.buttons;
    EXPECT_EQ(run.boxes[0].picture, "box-1.png");
    EXPECT_FALSE(run.boxes[0].failed);
  }
}

// The lines of one run among those of every process that ran the program.
// --log on a terminal: each line wrapped to its width, the text after the first word kept in
// its column, a path broken after a backslash; not on a terminal, lines stay whole.
TEST(RunLog, LogLinesAreWrappedToTheTerminal) {
  const std::string kept = "kept     C:\\Program Files\\Sample Tools\\README.TXT (write-protected; answered No)";
  struct Case {
    size_t columns;
    std::vector<std::string> lines;
  } cases[] = {
      {0, {"  " + kept}},
      {120, {"  " + kept}},
      {41,
       {"  kept     C:\\Program Files\\Sample Tools\\", "           README.TXT (write-protected;",
        "           answered No)"}},
      {40,
       {"  kept     C:\\Program Files\\", "           Sample Tools\\README.TXT",
        "           (write-protected; answered", "           No)"}},
      {10, {"  " + kept}},  // too narrow for the column: the terminal wraps it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(LogLinesToWidth(kept, c.columns), c.lines);
  }
  EXPECT_EQ(LogLinesToWidth("asked    \"Delete it?\" -> Yes", 28),
            (std::vector<std::string>{"  asked    \"Delete it?\" ->", "           Yes"}));
}

TEST(RunLog, ProcessLinesAreThoseOfTheLastRunOfThatProcess) {
  std::vector<std::string> log = {
      "{\"kind\":\"run\",\"process\":7}",
      "{\"kind\":\"file\",\"process\":7,\"n\":1}",
      "{\"kind\":\"run\",\"process\":8}",
      "{\"kind\":\"run\",\"process\":7}",
      "{\"kind\":\"file\",\"process\":8}",
      "{\"kind\":\"file\",\"process\":7,\"n\":2}",
      "{\"kind\":\"file\",\"process\":\"7\"}",
      "{\"kind\":[],\"process\":7,\"n\":3}",
      "{\"kind\":\"file\",\"process\":7.5}",
      "[7]",
      "{\"kind\":\"file\",\"pro",
  };
  EXPECT_EQ(ProcessLines(log, 7), (std::vector<std::string>{log[3], log[5], log[7]}));
  EXPECT_EQ(ProcessLines(log, 8), (std::vector<std::string>{log[2], log[4]}));
  EXPECT_TRUE(ProcessLines(log, 9).empty());
}

TEST(RunLog, ALineIsReadWhateverBlanksAndByteOrderMarkLeadOrFollowIt) {
  std::vector<std::string> log = {
      "\xEF\xBB\xBF{\"kind\":\"run\",\"process\":7}",
      " \t" + Op("file", "delete", "C:\\\\P\\\\A.TXT", 0) + " \r",
      "\xEF\xBB\xBF \r\n" + Op("file", "delete", "C:\\\\P\\\\B.TXT", 32) + "\n",
      " {\"kind\":\"file\",\"process\":7} x",
      "\xEF\xBB{\"kind\":\"file\",\"process\":7}",
      "",
      " \t",
  };
  EXPECT_EQ(ProcessLines(log, 7), (std::vector<std::string>{log[0], log[1], log[2]}));
  EXPECT_EQ(ReadRunLog(log).readable, (std::vector<std::string>{"removed  C:\\P\\A.TXT", "kept     C:\\P\\B.TXT (in use)"}));
}

}  // namespace
}  // namespace tidalix
