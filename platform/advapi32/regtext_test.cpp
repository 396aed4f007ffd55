// SPDX-License-Identifier: MIT
// Registry text: what an import writes, the exact export form, round trips, and malformed
// lines reported by number with nothing imported, and protected keys an import may not write into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/advapi32/regtext.h"
#include "platform/core/hostcalls.h"
#include "platform/testing/testing.h"
#include "windows.h"

namespace {

using platform::ExportRegText;
using platform::ImportRegText;
using platform::testing::TempMachine;

// Checks the import and export of registry text by running both against a fresh temporary machine.
// The tests feed text to ImportRegText, then look at the result from two sides: through the Win32
// registry calls, which Query wraps, and through ExportRegText, whose output is compared byte for
// byte. Query turns a missing key or value into a marker string, so absence is compared just like
// data. Several tests start from the shared kSample, while the refusal and failure tests also put
// a harmless key line before the bad one, or break the import midway, to show that nothing partial
// stays behind.
std::string Query(const char* path, const char* name, DWORD* type) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  DWORD size = 0;
  std::string data;
  // With a null buffer the call only reports the size, which includes the terminating NUL of a
  // stored string. The second call then fills a buffer of exactly that size.
  LONG rc = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    data.resize(size);
    rc = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? data : "<no value>";
}

// Mixes the forms an import has to accept: CR LF ends, a blank line, a comment, a list continued
// over two lines, and bytes above 0x7F. The last key line uses the short hive name and lower case,
// yet must land below the key made by the first one.
const char kSample[] =
    "REGEDIT4\r\n"
    "\r\n"
    "; a comment\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Sample]\r\n"
    "@=\"default\"\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\\\\"Q\\\"\"\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\"Blob\"=hex:01,ff,00\r\n"
    "\"Expand\"=hex(2):25,00\r\n"
    "\"Multi\"=hex(7):61,00,\\\r\n"
    "  62,00,00\r\n"
    "\r\n"
    "[hklm\\software\\sample\\Sub]\r\n"
    "\"\xE9t\xE9\"=\"\xC4\"\r\n";

// Reads each value back through the registry calls rather than through an export, so a mistake
// shared by import and export cannot hide here.
TEST(RegText, ImportWritesEveryValueForm) {
  TempMachine machine;
  std::string error;
  ASSERT_TRUE(ImportRegText(kSample, &error)) << error;
  struct Case {
    const char* path;
    const char* name;
    DWORD type;
    // Built with an explicit length because the data holds NULs: "default" is stored as 8 bytes
    // with its terminator, and dword 0000002a as the bytes 2a 00 00 00, lowest first.
    std::string data;
  } cases[] = {
      {"Software\\Sample", "", REG_SZ, std::string("default", 8)},
      {"Software\\Sample", "Path", REG_SZ, std::string("C:\\Program Files\\\"Q\"", 21)},
      {"Software\\Sample", "Count", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {"Software\\Sample", "Blob", REG_BINARY, std::string("\x01\xff\x00", 3)},
      {"Software\\Sample", "Expand", REG_EXPAND_SZ, std::string("%\0", 2)},
      {"Software\\Sample", "Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
      {"Software\\Sample\\Sub", "\xE9t\xE9", REG_SZ, std::string("\xC4\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at 0 for each case, which is none of the expected types, so a lookup that fails
    // cannot pass the type check with a leftover.
    DWORD type = 0;
    EXPECT_EQ(Query(c.path, c.name, &type), c.data);
    EXPECT_EQ(type, c.type);
  }
}

// Adds values whose data does not fit the plain form of their type, then compares the whole export
// with a fixed text and imports it again.
TEST(RegText, ExportIsSortedWithoutCaseAndRoundTrips) {
  TempMachine machine;
  std::string error;
  ASSERT_TRUE(ImportRegText(kSample, &error)) << error;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Sample\\alpha", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // A REG_SZ without its terminator. The quoted form would gain a NUL on import, so the export has
  // to fall back to hex(1):78,79 to keep the two bytes as they are.
  const BYTE noNul[] = {'x', 'y'};
  ASSERT_EQ(RegSetValueExA(key, "NoNul", 0, REG_SZ, noNul, 2), ERROR_SUCCESS);
  // The length 4 takes in the terminator. The tab is not printable, so this string is expected as
  // hex too.
  const BYTE withTab[] = "a\tb";
  ASSERT_EQ(RegSetValueExA(key, "Tab", 0, REG_SZ, withTab, 4), ERROR_SUCCESS);
  // Only two of the four bytes are stored. Written as dword: it would come back with four, hence
  // the expected hex(4):01,00.
  DWORD odd = 1;
  ASSERT_EQ(RegSetValueExA(key, "ShortDword", 0, REG_DWORD, reinterpret_cast<BYTE*>(&odd), 2), ERROR_SUCCESS);
  // Forty bytes take 119 characters of hex, enough to make the export break the list with a
  // backslash.
  std::string longData(40, '\x7f');
  ASSERT_EQ(RegSetValueExA(key, "Long", 0, REG_BINARY, reinterpret_cast<const BYTE*>(longData.data()), 40),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // The path is asked for in another case than the stored one, and the headings must still show
  // the stored spelling.
  std::string text = ExportRegText("hkey_local_machine\\SOFTWARE\\sample", &error);
  // The order tells the sort rule: by byte value Sub (0x53) would come before alpha (0x61), but
  // without regard to case alpha is first. The default value leads its key, and a blank line
  // closes each key, the last one included.
  const std::string expected =
      "REGEDIT4\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Sample]\n"
      "@=\"default\"\n"
      "\"Blob\"=hex:01,ff,00\n"
      "\"Count\"=dword:0000002a\n"
      "\"Expand\"=hex(2):25,00\n"
      "\"Multi\"=hex(7):61,00,62,00,00\n"
      "\"Path\"=\"C:\\\\Program Files\\\\\\\"Q\\\"\"\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Sample\\alpha]\n"
      "\"Long\"=hex:7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,\\\n"
      "  7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f\n"
      "\"NoNul\"=hex(1):78,79\n"
      "\"ShortDword\"=hex(4):01,00\n"
      "\"Tab\"=hex(1):61,09,62,00\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Sample\\Sub]\n"
      "\"\xE9t\xE9\"=\"\xC4\"\n"
      "\n";
  EXPECT_EQ(text, expected) << error;

  // The export imports back to the same registry.
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Sample\\alpha"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Sample\\Sub"), ERROR_SUCCESS);
  // The parent goes last, because RegDeleteKeyA on NT refuses a key that still has subkeys.
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Sample"), ERROR_SUCCESS);
  ASSERT_TRUE(ImportRegText(text, &error)) << error;
  EXPECT_EQ(ExportRegText("HKEY_LOCAL_MACHINE\\Software\\Sample", &error), expected);

  // The whole registry: the hives in order, HKEY_CLASSES_ROOT only as part of HKEY_LOCAL_MACHINE.
  std::string all = ExportRegText("", &error);
  // The closing bracket and line end are part of each search, so it finds the heading of the hive
  // itself and not that of a key below it.
  size_t config = all.find("[HKEY_CURRENT_CONFIG]\n"), user = all.find("[HKEY_CURRENT_USER]\n"),
         local = all.find("[HKEY_LOCAL_MACHINE]\n"), users = all.find("[HKEY_USERS]\n");
  // Checking the last hive is enough: npos is the largest size_t, so an earlier hive that is
  // missing would fail one of the comparisons below.
  ASSERT_NE(users, std::string::npos);
  EXPECT_LT(config, user);
  EXPECT_LT(user, local);
  EXPECT_LT(local, users);
  EXPECT_NE(all.find("[HKEY_LOCAL_MACHINE\\Software\\Classes]\n"), std::string::npos);
  EXPECT_EQ(all.find("HKEY_CLASSES_ROOT"), std::string::npos);
  // Skips the 10 bytes of "REGEDIT4" and its two line ends, which stand only at the top of the
  // full export.
  EXPECT_NE(all.find(expected.substr(10)), std::string::npos);
  ASSERT_TRUE(ImportRegText(all, &error)) << error;
  EXPECT_EQ(ExportRegText("", &error), all) << "importing an export changes nothing";
}

TEST(RegText, DeletionLinesRemoveKeysAndValues) {
  TempMachine machine;
  std::string error;
  ASSERT_TRUE(ImportRegText(kSample, &error)) << error;
  // COUNT must remove the value stored as Count, and deleting a value or key that never existed
  // must count as success.
  ASSERT_TRUE(
      ImportRegText("REGEDIT4\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Sample]\n"
                    "\"COUNT\"=-\n"
                    "\"NeverWas\"=-\n"
                    "[-HKEY_LOCAL_MACHINE\\Software\\Sample\\Sub]\n"
                    "[-HKEY_LOCAL_MACHINE\\Software\\NeverWas]\n",
                    &error))
      << error;
  DWORD type = 0;
  EXPECT_EQ(Query("Software\\Sample", "Count", &type), "<no value>");
  // The neighbour of the deleted value must keep its data.
  EXPECT_EQ(Query("Software\\Sample", "Blob", &type), std::string("\x01\xff\x00", 3));
  EXPECT_EQ(Query("Software\\Sample\\Sub", "", &type), "<no key>");
  // The whole tree goes, also on NT.
  ASSERT_TRUE(ImportRegText("REGEDIT4\n[-HKEY_LOCAL_MACHINE\\Software\\Sample]\n", &error)) << error;
  EXPECT_EQ(Query("Software\\Sample", "Blob", &type), "<no key>");
  EXPECT_EQ(ExportRegText("HKEY_LOCAL_MACHINE\\Software\\Sample", &error), "");
  EXPECT_NE(error.find("no such key"), std::string::npos) << error;
  // Export turns down the roots without stored keys with the same message as a made-up hive name.
  for (const char* path : {"HKEY_SOMEWHERE\\X", "HKEY_PERFORMANCE_DATA", "HKEY_DYN_DATA\\PerfStats"}) {
    EXPECT_EQ(ExportRegText(path, &error), "") << path;
    EXPECT_NE(error.find("unknown hive"), std::string::npos) << error;
  }
}

// Key lines that go on below the keys of an earlier line, in another case, in another hive, and
// after a deletion took away keys the earlier line made (HKEY_CLASSES_ROOT's own key with them).
TEST(RegText, KeyLinesAfterEarlierOnesFindTheKeysAsTheyAreThen) {
  TempMachine machine;
  std::string error;
  // The second key line extends the first one's keys in another case. Deleting Software then
  // removes all of them, since HKEY_CLASSES_ROOT is the Classes key below it, so the line for d
  // has to make the whole path again. An import that remembered keys from earlier lines without
  // dropping the deleted ones would fail here.
  ASSERT_TRUE(ImportRegText("REGEDIT4\n"
                            "[HKEY_CLASSES_ROOT\\.a\\b]\n"
                            "[hkcr\\.A\\B\\c]\n"
                            "\"v\"=\"1\"\n"
                            "[-HKEY_LOCAL_MACHINE\\Software]\n"
                            "[HKEY_CLASSES_ROOT\\.a\\b\\c\\d]\n"
                            "\"w\"=\"2\"\n"
                            "[HKEY_CURRENT_USER\\.a\\b]\n"
                            "[-HKEY_CURRENT_USER\\.a\\b]\n"
                            "[HKEY_CURRENT_USER\\.a\\b\\c]\n",
                            &error))
      << error;
  // The value v must be missing, as its key was deleted and made anew, while w was written after
  // the deletion.
  EXPECT_EQ(ExportRegText("HKEY_LOCAL_MACHINE\\Software", &error),
            "REGEDIT4\n\n"
            "[HKEY_LOCAL_MACHINE\\Software]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Classes]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Classes\\.a]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Classes\\.a\\b]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Classes\\.a\\b\\c]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Classes\\.a\\b\\c\\d]\n"
            "\"w\"=\"2\"\n\n")
      << error;
  // Deleting b leaves its parent .a in place, and the next key line makes b again on the way to c.
  EXPECT_EQ(ExportRegText("HKEY_CURRENT_USER\\.a", &error),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\.a]\n\n[HKEY_CURRENT_USER\\.a\\b]\n\n[HKEY_CURRENT_USER\\.a\\b\\c]\n\n")
      << error;
}

TEST(RegText, AMalformedLineIsReportedAndNothingIsImported) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "line 1: "},
      {"REGEDIT5\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n", "line 1: "},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n[HKEY_LOCAL_MACHINE\\Software\\X\n", "line 3: "},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n[HKEY_NOWHERE\\X]\n", "line 3: unknown hive"},
      // The system's roots hold no stored keys, so a text cannot write into them.
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n[HKEY_DYN_DATA\\PerfStats]\n", "line 3: unknown hive"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n[HKEY_PERFORMANCE_DATA]\n", "line 3: unknown hive"},
      {"REGEDIT4\n\"Orphan\"=\"x\"\n", "line 2: a value outside any key"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=\"x\n", "line 3: missing closing quote"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=\"x\\q\"\n", "line 3: unknown escape"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=\"x\" y\n", "line 3: text after"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"\"x\"\n", "line 3: missing ="},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\n\"a\"=dword:123456789\n", "line 4: dword"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=dword:\n", "line 3: dword"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=hex:01,zz\n", "line 3: bad byte"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=hex:123\n", "line 3: "},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=hex:01,\n", "line 3: the hex list ends with a comma"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=hex:01,\\\n", "line 3: the hex list continues past"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=hex(x):01\n", "line 3: hex(N)"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=word:1\n", "line 3: unknown value form"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=hex:01,\\\n  02\nstray\n", "line 5: not a key"},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n[-HKEY_LOCAL_MACHINE]\n",
       "line 3: a hive cannot be deleted"},
  };
  const char nulText[] = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\0b\"=\"x\"\n";
  // Taking one off sizeof drops the literal's own terminator and keeps the NUL inside the name.
  const std::string nulName(nulText, sizeof nulText - 1);
  // 256 characters, one more than a key name may have.
  const std::string longName = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Partial]\n[HKEY_LOCAL_MACHINE\\Software\\" +
                               std::string(256, 'k') + "]\n";
  // These cases hold pointers into nulName and longName, so both strings must stay alive and
  // unchanged until the loop is done.
  const Case more[] = {{nulName.c_str(), "line 3: a value name holds a NUL byte"},
                       {longName.c_str(), "line 3: a key name is longer than 255"}};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(more), std::end(more));
  for (const Case& c : all) {
    SCOPED_TRACE(c.text);
    TempMachine machine;
    std::string error;
    // Comparing pointers picks out the one text with a NUL inside. strlen would cut it off there,
    // and the import would see an unclosed quote instead of the NUL.
    EXPECT_FALSE(
        ImportRegText(std::string(c.text, c.text == nulName.c_str() ? nulName.size() : std::strlen(c.text)), &error));
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    DWORD type = 0;
    // A key that was left behind without a default value would give "<no value>", so this marker
    // proves that the key itself is missing.
    EXPECT_EQ(Query("Software\\Partial", "", &type), "<no key>") << "the lines before the bad one are not kept";
  }
}

// Makes the first registry call fail, then the second, and so on, until an import gets through
// without meeting the fault. The machine is shared by all rounds, so anything a failed round
// leaves behind is seen.
TEST(RegText, AFailedWriteImportsNothing) {
  TempMachine machine;
  std::string error;
  for (unsigned n = 1;; ++n) {
    platform::FailNthCall(platform::HC_REGISTRY, n);
    bool ok = ImportRegText(kSample, &error);
    // Disarmed before the check, because Query reads the registry as well and must not run into
    // the fault.
    platform::FailNthCall(platform::HC_REGISTRY, 0);
    if (ok) break;
    DWORD type = 0;
    EXPECT_EQ(Query("Software\\Sample", "", &type), "<no key>") << "failed at statement " << n;
    // Ends the loop should the import never succeed.
    ASSERT_LT(n, 1000u);
  }
  DWORD type = 0;
  EXPECT_EQ(Query("Software\\Sample\\Sub", "\xE9t\xE9", &type), std::string("\xC4\0", 2));
}

// On NT a protected key grants only reading: an import that would write into one (a value set or
// deleted in it, a subkey made in it, the key deleted alone or with a tree) is refused whole,
// naming the key, unless asked to write into protected keys. A key below one that is not itself
// protected takes writes; a 95 machine protects nothing.
TEST(RegText, AnImportIntoAProtectedKeyIsRefusedUnlessAskedFor) {
  const char* const kLocked = "HKEY_LOCAL_MACHINE\\Software\\Vendor\\Locked";
  // The refused name is expected as the import line spells it, so the HKLM line is answered with
  // HKLM. When a whole tree is deleted, it is the protected key inside that is named, not the top
  // of the tree.
  struct Case {
    const char* what;
    const char* lines;
    const char* refused;  // the key named, nullptr: imported
  } cases[] = {
      {"a value set", "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Locked]\n\"Name\"=\"x\"\n", kLocked},
      {"a value deleted", "[HKLM\\Software\\Vendor\\Locked]\n\"Kept\"=-\n", "HKLM\\Software\\Vendor\\Locked"},
      {"a subkey made", "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Locked\\New\\Deeper]\n", kLocked},
      {"the key deleted", "[-HKEY_LOCAL_MACHINE\\Software\\Vendor\\Locked]\n", kLocked},
      {"a tree holding it deleted", "[-HKEY_LOCAL_MACHINE\\Software\\Vendor]\n", kLocked},
      {"a key that is there opened", "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Locked]\n", nullptr},
      {"a value in an open subkey", "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Locked\\Open]\n\"Name\"=\"x\"\n", nullptr},
  };
  for (bool nt : {true, false}) {
    for (const Case& c : cases) {
      for (bool intoProtected : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (nt ? " on NT" : " on 95") + (intoProtected ? ", asked for" : ""));
        platform::MachineOptions o;
        o.nt = nt;
        TempMachine machine(o);
        std::string error;
        // Has to run before ProtectKey, since afterwards neither Open could be made in the key nor
        // Kept be set in it on NT.
        ASSERT_TRUE(
            ImportRegText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Locked\\Open]\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Locked]\n\"Kept\"=\"k\"\n",
                          &error))
            << error;
        ASSERT_TRUE(platform::ProtectKey(kLocked, &error)) << error;
        std::string before = ExportRegText("", &error);
        // The extra key comes before the tested line, so a refusal must undo it as well. It also
        // makes an accepted import visible when the tested line itself changes nothing, as when it
        // opens a key that is already there.
        std::string text = std::string("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Before]\n") + c.lines;
        // A marker that must survive unless the import is refused, which shows that the name is
        // written only then.
        std::string key = "(untouched)";
        bool ok = ImportRegText(text, &error, intoProtected, &key);
        bool refused = c.refused != nullptr && nt && !intoProtected;
        EXPECT_EQ(ok, !refused) << error;
        if (refused) {
          EXPECT_EQ(error, "line " + std::to_string(std::count(text.begin(), text.end(), '\n')) + ": " + c.refused +
                               " is a protected key, which grants only reading");
          EXPECT_EQ(key, c.refused);
          EXPECT_EQ(ExportRegText("", &error), before) << "nothing is imported";
        } else {
          EXPECT_EQ(key, "(untouched)");
          EXPECT_NE(ExportRegText("", &error), before);
        }
      }
    }
  }
}

}  // namespace
