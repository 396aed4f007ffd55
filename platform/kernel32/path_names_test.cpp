// SPDX-License-Identifier: MIT
// Conformance of the path forms (GetShortPathNameA, GetLongPathNameA, GetFullPathNameA), the 8.3
// aliases of a machine with short names, and the rules every call that takes a path shares for
// malformed paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/core/path.h"
#include "platform/testing/testing.h"
#include "windows.h"

using platform::testing::TempMachine;

namespace {

// The tests build a TempMachine, lay out files on it and call the path functions as a Windows
// program would, comparing returned length, buffer text and last error. The length rule recurs
// throughout: a call that fits returns the length without the terminator, one that does not
// returns the length plus one and leaves the buffer alone. Last error is set to the sentinel
// beforehand, so a comparison shows whether the call itself wrote an error or left the old value
// standing.
const DWORD kSentinel = 0xdeadbeef;

// Names that shorten to the same beginning and extension share one numbering. "Long Name One.txt",
// "Long Name Two.txt" and "LongNameThree.txt" all give LONGNA and TXT once spaces are dropped, and
// a space (0x20) sorts before "N" (0x4E), so they take ~1, ~2 and ~3 in that order.
TEST(ShortNames, AliasesAreNumberedInByteOrderAmongSharedBeginnings) {
  TempMachine m;
  m.Write("C:\\Docs\\Long Name One.txt", "1");
  m.Write("C:\\Docs\\Long Name Two.txt", "2");
  m.Write("C:\\Docs\\LongNameThree.txt", "3");
  m.Write("C:\\Docs\\Long Name.text", "4");  // another extension: a numbering of its own
  m.Write("C:\\Docs\\SHORT.TXT", "5");       // a valid 8.3 name has no alias
  m.Write("C:\\Docs\\read me.txt", "6");
  std::string docs = m.Host("C:\\Docs");
  struct Case {
    const char* name;
    const char* alias;
  } cases[] = {
      {"Long Name One.txt", "LONGNA~1.TXT"},
      {"Long Name Two.txt", "LONGNA~2.TXT"},
      {"LongNameThree.txt", "LONGNA~3.TXT"},
      {"Long Name.text", "LONGNA~1.TEX"},
      {"SHORT.TXT", ""},
      {"read me.txt", "README~1.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.alias, platform::ShortNameOf(docs, c.name));
    // SHORT.TXT has an empty alias, so there is nothing to open by.
    if (!*c.alias) continue;
    // The alias resolves back to its long name wherever a path is taken.
    std::string viaAlias = std::string("C:\\DOCS\\") + c.alias;
    HANDLE h = CreateFileA(viaAlias.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    char got[4] = {};
    DWORD n = 0;
    ReadFile(h, got, sizeof got, &n, nullptr);
    CloseHandle(h);
    // Each file holds a different digit, so the content proves which one was opened: LONGNA~1.TXT
    // must give "1" and LONGNA~1.TEX must give "4".
    EXPECT_EQ(m.Read(std::string("C:\\Docs\\") + c.name), std::string(got, n));
  }
  EXPECT_EQ("PROGRA~1", platform::ShortNameOf(m.Host("C:\\"), "Program Files"));
  // An entry whose own name looks like an alias keeps it; the numbering goes past it.
  m.Write("C:\\Docs\\LONGNA~2.TXT", "real");
  // Aliases follow what the folder holds now: with ~2 taken by a real file, "Two" moves from ~2 to
  // ~3 and "Three" from ~3 to ~4.
  EXPECT_EQ("LONGNA~3.TXT", platform::ShortNameOf(docs, "Long Name Two.txt"));
  EXPECT_EQ("LONGNA~4.TXT", platform::ShortNameOf(docs, "LongNameThree.txt"));
  // The lower-case alias must reach "Long Name Two.txt" under its new number. The two checks after
  // it show that the long-named file went and the real LONGNA~2.TXT stayed.
  EXPECT_TRUE(DeleteFileA("c:\\docs\\longna~3.txt"));
  EXPECT_FALSE(m.Exists("C:\\Docs\\Long Name Two.txt"));
  EXPECT_TRUE(m.Exists("C:\\Docs\\LONGNA~2.TXT"));
}

TEST(GetShortPathNameA, ShortFormInPlaceWithTheSizeRules) {
  TempMachine m;
  m.Write("C:\\Program Files\\Sample Tools\\Remover Program.exe", "MZ");
  char buf[MAX_PATH] = "C:\\Program Files\\Sample Tools\\";
  SetLastError(kSentinel);
  // Input and output are the same buffer, so the result has to be complete before anything is
  // copied out. The 21 is 3 for the root, 8 for each alias and 1 for each of the two separators
  // after them; the trailing one is kept.
  EXPECT_EQ(21u, GetShortPathNameA(buf, buf, MAX_PATH));
  EXPECT_STREQ("C:\\PROGRA~1\\SAMPLE~1\\", buf);
  EXPECT_EQ(kSentinel, GetLastError());

  const char* file = "c:\\program files\\sample tools\\remover program.exe";
  const char* expected = "C:\\PROGRA~1\\SAMPLE~1\\REMOVE~1.EXE";
  char small[10] = "unchanged";
  // The short form has 33 characters, so a buffer of 10 gets 34 back, the size to allocate
  // including the terminator.
  EXPECT_EQ(std::strlen(expected) + 1, GetShortPathNameA(file, small, sizeof small));
  EXPECT_STREQ("unchanged", small);
  EXPECT_EQ(std::strlen(expected) + 1, GetShortPathNameA(file, nullptr, 0));
  // This is the exact boundary: a size of 34 is just enough, and the return drops to 33.
  EXPECT_EQ(std::strlen(expected), GetShortPathNameA(file, buf, static_cast<DWORD>(std::strlen(expected) + 1)));
  EXPECT_STREQ(expected, buf);
  // A relative path stays relative.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Program Files"));
  // The ".." stays instead of being folded away, and the forward slash comes out as a backslash.
  EXPECT_EQ(std::strlen("SAMPLE~1\\..\\SAMPLE~1\\REMOVE~1.EXE"),
            GetShortPathNameA("Sample Tools\\..\\sample tools/Remover Program.exe", buf, MAX_PATH));
  EXPECT_STREQ("SAMPLE~1\\..\\SAMPLE~1\\REMOVE~1.EXE", buf);
  // The root already ends in a separator, so none may be added for the one in the input.
  EXPECT_EQ(3u, GetShortPathNameA("C:\\", buf, MAX_PATH));
  EXPECT_STREQ("C:\\", buf);

  // A missing last component and a missing folder on the way give different errors. The first
  // matches the existence check in ResolveExisting; the second can only come from ResolvePath
  // itself.
  struct Case {
    const char* path;
    DWORD error;
  } missing[] = {
      {"C:\\Program Files\\Nothing.exe", ERROR_FILE_NOT_FOUND},
      {"C:\\Nowhere\\Nothing.exe", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : missing) {
    SetLastError(kSentinel);
    EXPECT_EQ(0u, GetShortPathNameA(c.path, buf, MAX_PATH));
    EXPECT_EQ(c.error, GetLastError());
  }
}

TEST(GetShortPathNameA, MachineWithoutShortNamesKeepsLongNames) {
  platform::MachineOptions options;
  options.shortNames = false;
  TempMachine m(options);
  m.MakeFolder("C:\\Program Files\\Sample Tools");
  char buf[MAX_PATH] = "C:\\Program Files\\Sample Tools\\";
  // The path must still exist, but its text comes back as given, trailing separator included.
  EXPECT_EQ(std::strlen("C:\\Program Files\\Sample Tools\\"), GetShortPathNameA(buf, buf, MAX_PATH));
  EXPECT_STREQ("C:\\Program Files\\Sample Tools\\", buf);
  SetLastError(kSentinel);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\PROGRA~1"));  // no aliases at all
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(GetLongPathNameA, LongFormWithTheCaseOnDisk) {
  TempMachine m;
  m.Write("C:\\Program Files\\Sample Tools\\ReadMe.txt", "x");
  char buf[MAX_PATH];
  const char* expected = "C:\\Program Files\\Sample Tools\\ReadMe.txt";
  // Both ways of matching meet here: the folders are found by alias, while README.TXT is no alias
  // and matches ReadMe.txt by ignoring case.
  EXPECT_EQ(std::strlen(expected), GetLongPathNameA("c:\\PROGRA~1\\sample~1\\README.TXT", buf, MAX_PATH));
  EXPECT_STREQ(expected, buf);
  // The long form has 40 characters, so the answer to a buffer of 5 is 41.
  EXPECT_EQ(std::strlen(expected) + 1, GetLongPathNameA("C:\\PROGRA~1\\SAMPLE~1\\README.TXT", buf, 5));
  SetLastError(kSentinel);
  EXPECT_EQ(0u, GetLongPathNameA("C:\\PROGRA~1\\none.txt", buf, MAX_PATH));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(GetFullPathNameA, FromTheTextAndTheCurrentDirectory) {
  TempMachine m;
  m.MakeFolder("C:\\A\\B");
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\A\\B"));
  // Going up past the root stays at the root, a path with a drive but no leading separator starts
  // from that drive's directory, and a result that ends in a separator has no file part.
  struct Case {
    const char* path;
    const char* full;
    const char* filePart;  // null: none
  } cases[] = {
      {"x.txt", "C:\\A\\B\\x.txt", "x.txt"},
      {"..\\y\\.\\z.txt", "C:\\A\\y\\z.txt", "z.txt"},
      {"C:\\..\\..\\top", "C:\\top", "top"},
      {"C:rel", "C:\\A\\B\\rel", "rel"},
      {"D:rel", "D:\\rel", "rel"},
      {"\\root/mixed\\", "C:\\root\\mixed\\", nullptr},
      {"C:/", "C:\\", nullptr},
      {".", "C:\\A\\B", "B"},
      {"*.txt", "C:\\A\\B\\*.txt", "*.txt"},  // only text: wildcards pass
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char buf[MAX_PATH];
    // Starting from a non-null value shows that the call really writes null when there is no file
    // part.
    LPSTR part = reinterpret_cast<LPSTR>(1);
    EXPECT_EQ(std::strlen(c.full), GetFullPathNameA(c.path, MAX_PATH, buf, &part));
    EXPECT_STREQ(c.full, buf);
    if (c.filePart) EXPECT_STREQ(c.filePart, part);
    else EXPECT_EQ(nullptr, part);
  }
  char tiny[3] = "ab";
  // The full path has 12 characters, so 13 is returned, and a null filePart is accepted.
  EXPECT_EQ(std::strlen("C:\\A\\B\\x.txt") + 1, GetFullPathNameA("x.txt", sizeof tiny, tiny, nullptr));
  EXPECT_STREQ("ab", tiny);
}

// On a double-byte code page the path forms keep each character whole: a second byte 0x5C
// neither ends a component nor counts as a trailing separator.
TEST(PathForms, DoubleByteNamesKeepTheirCharacters) {
  platform::MachineOptions options;
  options.codepage = 932;
  TempMachine m(options);
  // In code page 932 the byte 0x95 leads a two-byte character, so the 0x5C after it is not a
  // backslash. A scan byte by byte would split the name there.
  const std::string hyo = "\x95\x5c";                // one character, its second byte 0x5C
  const std::string folder = hyo + "\x8e\xa6 long";  // needs an alias
  m.MakeFolder("C:\\D");
  // The folder is made directly on the host, under the drive_c directory that stands for C:, so
  // its name has exactly these bytes.
  std::string host = m.root() + "/drive_c/D/" + folder;
  ASSERT_EQ(0, ::mkdir(host.c_str(), 0755));
  std::FILE* f = std::fopen((host + "/" + hyo).c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The six places before the tilde count bytes, not characters: two double-byte characters take
  // four, which leaves room for "LO".
  const std::string alias = hyo + "\x8e\xa6LO~1";
  ASSERT_EQ(alias, platform::ShortNameOf(m.root() + "/drive_c/D", folder));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\D"));

  struct Case {
    const char* call;
    std::string given;
    std::string result;
    std::string filePart;  // GetFullPathNameA only; "" for none
  } cases[] = {
      // A name with a byte above 0x7F is never an 8.3 name of its own: the file has an alias too.
      {"short", "C:\\D\\" + folder + "\\" + hyo, "C:\\D\\" + alias + "\\" + hyo + "~1", ""},
      {"short", "C:\\D\\" + folder + "\\", "C:\\D\\" + alias + "\\", ""},
      {"short", folder + "\\" + hyo, alias + "\\" + hyo + "~1", ""},
      {"long", "C:\\D\\" + alias + "\\" + hyo, "C:\\D\\" + folder + "\\" + hyo, ""},
      {"long", "C:\\D\\" + alias + "\\", "C:\\D\\" + folder + "\\", ""},
      {"full", folder + "\\" + hyo, "C:\\D\\" + folder + "\\" + hyo, hyo},
      {"full", hyo, "C:\\D\\" + hyo, hyo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.given);
    char buf[MAX_PATH] = {};
    DWORD n = 0;
    LPSTR part = nullptr;
    if (std::string(c.call) == "short") n = GetShortPathNameA(c.given.c_str(), buf, MAX_PATH);
    else if (std::string(c.call) == "long") n = GetLongPathNameA(c.given.c_str(), buf, MAX_PATH);
    else n = GetFullPathNameA(c.given.c_str(), MAX_PATH, buf, &part);
    // Lengths are in bytes too, so each double-byte character counts twice.
    EXPECT_EQ(c.result.size(), n) << GetLastError();
    EXPECT_EQ(c.result, std::string(buf));
    if (std::string(c.call) == "full") {
      ASSERT_NE(nullptr, part);
      EXPECT_EQ(c.filePart, std::string(part));
    }
  }
}

// Every call that takes a path refuses a malformed one the same way.
TEST(MalformedPaths, EveryPathCallRefusesThem) {
  TempMachine m;
  // Each round adds 9 characters to the first 2, so the loop stops at 263, the first length that
  // reaches MAX_PATH (260).
  std::string longPath = "C:";
  while (longPath.size() < MAX_PATH) longPath += "\\abcdefgh";
  // The control-character path is written as two literals because "b" is a hex digit and would
  // otherwise be read as part of the \x01 escape.
  struct Path {
    std::string path;
    DWORD error;
  } paths[] = {
      {longPath, ERROR_FILENAME_EXCED_RANGE},
      {"C:\\a<b", ERROR_INVALID_NAME},
      {"C:\\a>b", ERROR_INVALID_NAME},
      {"C:\\a\"b", ERROR_INVALID_NAME},
      {"C:\\dir\\a|b", ERROR_INVALID_NAME},
      {"C:\\a?", ERROR_INVALID_NAME},
      {"C:\\*.*", ERROR_INVALID_NAME},
      {"C:\\a\x01"
       "b",
       ERROR_INVALID_NAME},
      {"C:\\a:b", ERROR_INVALID_NAME},
      {"1:\\a", ERROR_INVALID_NAME},
      {"\\\\server\\share\\a", ERROR_BAD_NETPATH},
      {"//server/share/a", ERROR_BAD_NETPATH},
  };
  char buf[MAX_PATH];
  // GetFullPathNameA is not among these calls, since it lets wildcards through. The move and copy
  // entries use a well-formed target, so the error has to come from the source path.
  struct Call {
    const char* name;
    // Two of the lambdas capture buf and so cannot become plain function pointers; std::function
    // holds both kinds.
    std::function<bool(const char*)> call;  // true when the call succeeded
  } calls[] = {
      {"CreateFileA",
       [](const char* p) {
         return CreateFileA(p, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) != INVALID_HANDLE_VALUE;
       }},
      {"DeleteFileA", [](const char* p) { return DeleteFileA(p) != FALSE; }},
      {"GetFileAttributesA", [](const char* p) { return GetFileAttributesA(p) != INVALID_FILE_ATTRIBUTES; }},
      {"SetFileAttributesA", [](const char* p) { return SetFileAttributesA(p, FILE_ATTRIBUTE_NORMAL) != FALSE; }},
      {"CreateDirectoryA", [](const char* p) { return CreateDirectoryA(p, nullptr) != FALSE; }},
      {"RemoveDirectoryA", [](const char* p) { return RemoveDirectoryA(p) != FALSE; }},
      {"SetCurrentDirectoryA", [](const char* p) { return SetCurrentDirectoryA(p) != FALSE; }},
      {"MoveFileExA", [](const char* p) { return MoveFileExA(p, "C:\\x", 0) != FALSE; }},
      {"CopyFileA", [](const char* p) { return CopyFileA(p, "C:\\x", FALSE) != FALSE; }},
      {"GetShortPathNameA", [&buf](const char* p) { return GetShortPathNameA(p, buf, MAX_PATH) != 0; }},
      {"GetLongPathNameA", [&buf](const char* p) { return GetLongPathNameA(p, buf, MAX_PATH) != 0; }},
  };
  for (const Call& call : calls) {
    for (const Path& p : paths) {
      SCOPED_TRACE(std::string(call.name) + " " + p.path);
      // Many rows expect the same error, so without this reset a call that set none could pass on
      // the value left by the one before.
      SetLastError(kSentinel);
      EXPECT_FALSE(call.call(p.path.c_str()));
      EXPECT_EQ(p.error, GetLastError());
    }
  }
  // A path of 259 characters is still a path.
  std::string limit = longPath.substr(0, MAX_PATH - 1);
  SetLastError(kSentinel);
  // Cut to 259 characters, the path passes the length check and fails only because its folders do
  // not exist.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(limit.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

}  // namespace
