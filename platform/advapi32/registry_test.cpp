// SPDX-License-Identifier: MIT
// Conformance of the registry functions: handles, case rules, value sizes, enumeration,
// access rights, key deletion on NT and on the 95 family, protected keys, other processes,
// and failed statements.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/advapi32/regstore.h"
#include "platform/advapi32/regtext.h"
#include "platform/core/hostcalls.h"
#include "platform/testing/testing.h"
#include "windows.h"

namespace {

using platform::testing::TempMachine;

// Makes `path` below `root` with every missing key on the way, or opens it when it is there. The
// caller closes the handle. A failure is recorded without ending the test, and the handle is then
// null, because a failed create clears its result.
HKEY Create(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS) << path;
  return key;
}

// Tells whether `path` can be opened for reading, which a protected key allows too. Any error
// counts as absent, a busy or failing registry included, so a caller that must tell those apart
// checks the return code of an open instead.
bool KeyExists(HKEY root, const char* path) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// Stores the text with its terminating NUL, so "x" becomes a value of 2 bytes and "0123456789" one
// of 11. A failed assertion leaves only this helper; the calling test goes on.
void SetString(HKEY key, const char* name, const std::string& text) {
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
}

// Collects the names in the order the enumeration gives them, which the tests compare as well as
// the content. The buffer of 256 holds the longest key name, 255 bytes, with its NUL.
std::vector<std::string> SubkeyNames(HKEY key) {
  std::vector<std::string> names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // The size goes in as the room with the NUL and comes back as the length without it, so it is
    // set anew for each index. Left at 5 after "alpha", it would make the next name of 5 letters
    // answer ERROR_MORE_DATA.
    DWORD size = sizeof name;
    LONG rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(rc, ERROR_SUCCESS);
    // An unexpected error has to end the loop as well: the index would otherwise grow without ever
    // reaching ERROR_NO_MORE_ITEMS.
    if (rc != ERROR_SUCCESS) break;
    EXPECT_EQ(size, std::strlen(name));
    names.push_back(name);
  }
  return names;
}

// Passes each bad handle to the functions that take a key, on an NT machine, and expects
// ERROR_INVALID_HANDLE from all of them. KnownHandle answers this from the handle table before a
// transaction begins, which the statement count at the end confirms.
TEST(Registry, EveryFunctionRejectsHandlesThatAreNoKeys) {
  TempMachine machine;
  HKEY closed = Create(HKEY_LOCAL_MACHINE, "Software\\Closed");
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // Creating the key for the closed handle ran statements of its own; the count starts after it,
  // so that only the calls with bad handles are measured.
  platform::ResetHostCalls();
  // The last entry has the low half of HKEY_LOCAL_MACHINE, 0x80000002, but a high half of 0x12.
  // PredefinedRoot accepts a high half of 0 or 0xffffffff only, so this value must not be taken
  // for the root.
  const HKEY bad[] = {
      nullptr,
      reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12345678)),
      closed,
      HKEY_DYN_DATA,                                                    // a 95 root, none on NT
      reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000007u)),      // no predefined key at all
      reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1280000002ull)),  // high bits neither sign nor zero
  };
  for (HKEY key : bad) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(key));
    // Starts as a value that is not null, so that the null found after the failed open proves that
    // the call cleared it.
    HKEY out = reinterpret_cast<HKEY>(1);
    DWORD size = 4, disposition = 0;
    char name[64];
    BYTE data[4] = {1, 0, 0, 0};
    SetLastError(0xdeadbeef);
    EXPECT_EQ(RegOpenKeyExA(key, "Software", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(out, nullptr) << "a failed open returns no handle";
    EXPECT_EQ(RegCreateKeyExA(key, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, &disposition),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_DWORD, data, 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteKeyA(key, "X"), ERROR_INVALID_HANDLE);
    // `size` carried the data size of the query until here; the enumerations take it as the room
    // in `name`.
    size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    size = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  }
  // Telling a handle that is no key needs no registry statement.
  EXPECT_EQ(platform::HostCallCount(platform::HC_REGISTRY), 0u);
}

// HKEY_PERFORMANCE_DATA on NT and HKEY_DYN_DATA on 95 are the system's: they open and close as
// predefined keys, hold no values, and refuse every write; the other platform's root is no key.
TEST(SystemKeys, EachPlatformsRootOpensAndNothingUnderItIsStored) {
  // The writing calls take no HKEY_PERFORMANCE_DATA (6); HKEY_DYN_DATA's keys refuse them (5).
  struct Case {
    bool nt;
    // `root` is the in-memory root of the platform under test and `absent` that of the other one,
    // which has to be as unknown here as any stray number.
    HKEY root, absent;
    // In the order of the table of system keys, since NthSystemChild counts through that table and
    // does not sort.
    std::vector<std::string> subkeys;
    // The answer of a call that writes on the root, as RefusedWrite chooses it for the platform.
    LONG write;
  } cases[] = {
      {true, HKEY_PERFORMANCE_DATA, HKEY_DYN_DATA, {}, ERROR_INVALID_HANDLE},
      {false, HKEY_DYN_DATA, HKEY_PERFORMANCE_DATA, {"Config Manager", "PerfStats"}, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nt ? "nt" : "95");
    platform::MachineOptions options;
    options.nt = c.nt;
    TempMachine machine(options);
    // The whole registry as text, compared with a second export at the end. The first is taken
    // before the counter is reset and the second after the counter is checked, so neither export
    // can disturb the count of zero.
    const std::string before = platform::ExportRegText("", nullptr);
    ASSERT_NE(before, "");
    platform::ResetHostCalls();
    SetLastError(0xdeadbeef);
    HKEY out = reinterpret_cast<HKEY>(1);
    // SystemKeyOf finds no system key for this root on this platform and PredefinedRoot does not
    // list it either, so the call ends at the handle check.
    EXPECT_EQ(RegOpenKeyExA(c.absent, nullptr, 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(RegCloseKey(c.absent), ERROR_INVALID_HANDLE);
    // A null subkey and an empty one both mean the key itself. For a root the open then returns
    // the value it was given and makes no new handle.
    for (const char* none : {static_cast<const char*>(nullptr), ""}) {
      out = nullptr;
      EXPECT_EQ(RegOpenKeyExA(c.root, none, 0, KEY_ALL_ACCESS, &out), ERROR_SUCCESS);
      EXPECT_EQ(out, c.root) << "the predefined handle itself";
    }
    out = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(c.root, "Software", 0, KEY_READ, &out), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(SubkeyNames(c.root), c.subkeys);
    // The marker bytes in `data` and `type` must survive: a query that finds no value writes to
    // neither of them.
    BYTE data[64] = {0xaa};
    DWORD type = 0xdeadbeef, size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(c.root, "Global", nullptr, &type, data, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(type, 0xdeadbeefu);
    EXPECT_EQ(data[0], 0xaa);
    char name[64];
    size = sizeof name;
    EXPECT_EQ(RegEnumValueA(c.root, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // The disposition keeps its marker through the refused create below, as it is written only
    // when a key was opened or made.
    DWORD one = 1, disposition = 0xdeadbeef;
    EXPECT_EQ(RegSetValueExA(c.root, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), c.write);
    out = reinterpret_cast<HKEY>(1);
    // On NT the root is refused before the path is looked at. On 95 the path is walked first,
    // "Software" is not among the dynamic keys, and making it is what gets refused.
    EXPECT_EQ(RegCreateKeyExA(c.root, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, &disposition), c.write);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(disposition, 0xdeadbeefu);
    // On 95 a missing dynamic key is reported as not found, because the path is walked before the
    // refusal. On NT the handle is refused whatever the path says.
    EXPECT_EQ(RegDeleteKeyA(c.root, "Software"), c.nt ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
    // The empty path leads to the root itself, which exists, so on 95 the answer changes from not
    // found to access denied.
    EXPECT_EQ(RegDeleteKeyA(c.root, ""), c.write) << "a root is never deleted";
    // On 95 a dynamic key holds no value that could be deleted, hence not found instead of the
    // refusal that setting a value gets.
    EXPECT_EQ(RegDeleteValueA(c.root, "v"), c.nt ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegFlushKey(c.root), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(c.root), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(c.root), ERROR_SUCCESS) << "closing a predefined key changes nothing";
    // A dynamic key of 95 opens with a handle of its own, any case, and is as closed to writes.
    for (const std::string& sub : c.subkeys) {
      SCOPED_TRACE(sub);
      std::string folded = sub;
      // The cast to unsigned char keeps std::tolower within the range it is defined for; a plain
      // char may be negative.
      for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      HKEY key = nullptr;
      // The lower-case name tests the folding, and the backslash at the end must add no component:
      // "perfstats\" has to open the same key as "PerfStats".
      ASSERT_EQ(RegOpenKeyExA(c.root, (folded + "\\").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
      EXPECT_NE(key, c.root);
      EXPECT_EQ(SubkeyNames(key), std::vector<std::string>{});
      HKEY again = nullptr;
      // Creating a dynamic key that exists only opens it. The result is a handle of its own, so
      // `again` and `key` are closed separately.
      EXPECT_EQ(RegCreateKeyExA(c.root, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, &disposition),
                ERROR_SUCCESS);
      EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
      EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
      out = reinterpret_cast<HKEY>(1);
      // Nothing exists below a dynamic key, so the walk fails and the create is refused instead of
      // making a key.
      EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
                ERROR_ACCESS_DENIED);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
      size = sizeof data;
      EXPECT_EQ(RegQueryValueExA(key, "", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
      EXPECT_EQ(RegDeleteKeyA(c.root, sub.c_str()), ERROR_ACCESS_DENIED);
      // With an empty path the handle's own key is the one to delete, and it is refused just as it
      // is when named from the root.
      EXPECT_EQ(RegDeleteKeyA(key, ""), ERROR_ACCESS_DENIED);
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
      // Unlike a root, a handle to a dynamic key has an entry in the handle table. The first close
      // erases it, so a second close and the enumeration below find no such handle.
      EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
      EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(GetLastError(), 0xdeadbeefu) << "the registry functions answer in their result";
    // None of it reached registry.db.
    EXPECT_EQ(platform::HostCallCount(platform::HC_REGISTRY), 0u);
    EXPECT_EQ(platform::ExportRegText("", nullptr), before);
  }
}

// A 32-bit root constant can reach the functions widened in two ways, as 0x0000000080000002 or as
// 0xffffffff80000002. Both must name the same hive, for opening and for closing.
TEST(Registry, PredefinedRootsArriveSignOrZeroExtended) {
  TempMachine machine;
  const HKEY zeroExtended = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
  // The cast to LONG makes the constant negative and the one to intptr_t repeats its sign bit,
  // which gives 0xffffffff80000002. The assertion below shows that the header defines
  // HKEY_LOCAL_MACHINE in this form.
  const HKEY signExtended =
      reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<LONG>(0x80000002u))));
  ASSERT_EQ(signExtended, HKEY_LOCAL_MACHINE);
  for (HKEY root : {zeroExtended, signExtended}) {
    HKEY key = nullptr;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(RegOpenKeyExA(root, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS) << "closing a predefined key succeeds and changes nothing";
  }
  // HKEY_CLASSES_ROOT shows HKEY_LOCAL_MACHINE\Software\Classes.
  HKEY cls = Create(HKEY_CLASSES_ROOT, ".tdx");
  RegCloseKey(cls);
  // The key was made through one root and is looked up through the other, in another case, so this
  // covers the path that Resolve walks for HKEY_CLASSES_ROOT as well as the folding.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\.TDX"));
}

// Keys and values are found whatever the case of their letters, but they are listed with the case
// they were first given. Each part writes a name in one case, reaches it in another and then reads
// the stored spelling.
TEST(Registry, NamesMatchWithoutCaseOfAToZAndKeepTheirCase) {
  TempMachine machine;
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\MixedCase\\Inner", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  SetString(key, "ValueName", "one");
  SetString(key, "VALUENAME", "two");  // the same value; its name keeps the first case
  RegCloseKey(key);

  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\mixedcase\\INNER", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            ERROR_SUCCESS);
  // The disposition is what tells the two outcomes apart: a create that failed to match the name
  // would succeed as well, with a second key beside the first.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  char name[32], data[32];
  DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "ValueName");
  // The comparison as a C string relies on the NUL that SetString stored with the text.
  EXPECT_STREQ(data, "two");
  // The size is reset inside the argument because the call before left the length of "ValueName",
  // 9, in it. No second entry may exist: the two writes in different case went to one value.
  EXPECT_EQ(RegEnumValueA(key, 1, name, &(nameSize = sizeof name), nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);

  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software", 0, KEY_READ, &software), ERROR_SUCCESS);
  std::vector<std::string> names = SubkeyNames(software);
  EXPECT_NE(std::find(names.begin(), names.end(), "MixedCase"), names.end());
  RegCloseKey(software);

  // Only A-Z fold: bytes of the code page above 0x7F must match exactly (0xC4 and 0xE4 differ).
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\\xC4pfel"));
  HKEY other = reinterpret_cast<HKEY>(1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\\xE4pfel", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(other, nullptr);
  // The letters after the first byte fold while 0xC4 matches itself, so the failure above comes
  // from that one byte and not from the rest of the name.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "software\\\xC4PFEL"));
}

// On a double-byte code page the second byte of a character is never a separator nor a letter
// to fold: "表" (0x95 0x5C) and "ソ" (0x83 0x5C) end in a backslash byte, and 0x83 0x61 ("ャ")
// ends in an 'a' that must not match 'A' (0x83 0x41 is "ア").
TEST(Registry, DoubleByteKeyNamesStayWhole) {
  platform::MachineOptions options;
  options.codepage = 932;
  TempMachine machine(options);
  // Only the doubled backslashes in this literal separate keys. Each 0x5C written as an escape is
  // the second byte of a character, so the path has three components, of 8, 4 and 6 bytes.
  const char* path = "Software\\\x95\x5C\x8E\xA6\\\x83\x5C\x83\x74\x83\x67";  // Software\表示\ソフト
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, path));
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &software), ERROR_SUCCESS);
  std::vector<std::string> names = SubkeyNames(software);
  RegCloseKey(software);
  EXPECT_NE(std::find(names.begin(), names.end(), "\x95\x5C\x8E\xA6"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "\x95"), names.end()) << "a key cut at a second byte";
  HKEY shown = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\\x95\x5C\x8E\xA6", 0, KEY_READ, &shown), ERROR_SUCCESS);
  // The inner name also contains a 0x5C byte, so a split there would show as a shorter name or an
  // extra level.
  EXPECT_EQ(SubkeyNames(shown), std::vector<std::string>{"\x83\x5C\x83\x74\x83\x67"});
  RegCloseKey(shown);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path));
  // A second byte that is a letter keeps its case: 0x83 0x61 and 0x83 0x41 are two characters.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\\x83\x61"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\\x83\x41"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\\x83\x61"));
  // Deleting by the full path must take the last key only. NT would refuse a key with subkeys, and
  // the parent is checked to be still there.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\\x95\x5C\x8E\xA6"));
}

// Covers the ways to ask for a value: size only, a buffer too small, a buffer large enough, a
// missing value and arguments that do not fit together. The stored size is the size given when
// writing, with or without a NUL.
TEST(Registry, QueryReportsTypeAndSizeAndWhatDoesNotFit) {
  TempMachine machine;
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Sizes");
  const BYTE text[] = "abc";  // with its NUL: 4 bytes
  ASSERT_EQ(RegSetValueExA(key, "WithNul", 0, REG_SZ, text, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "NoNul", 0, REG_SZ, text, 3), ERROR_SUCCESS);  // kept as given
  DWORD count = 7;
  ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&count), 4), ERROR_SUCCESS);
  // The empty name is the key's unnamed value. The table below asks for it by "" and by a null
  // pointer, which the functions turn into "".
  ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, text, 4), ERROR_SUCCESS);
  // A null pointer is accepted together with size 0 and gives an empty value. With size 4 the same
  // pointer answers ERROR_NOACCESS, as tested further down.
  ASSERT_EQ(RegSetValueExA(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

  // What each query must report. Two of the names are written in another case than when they were
  // stored.
  struct Case {
    const char* name;
    DWORD type;
    DWORD size;
  } cases[] = {{"WithNul", REG_SZ, 4}, {"NoNul", REG_SZ, 3}, {"count", REG_DWORD, 4},
               {nullptr, REG_SZ, 4},   {"", REG_SZ, 4},      {"EMPTY", REG_BINARY, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    DWORD type = 0, size = 0;
    SetLastError(0xdeadbeef);
    // Type and size can be asked for without a buffer, so a program can learn how much to allocate
    // before it reads.
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << "no buffer: the size";
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.size);
    // An empty value is skipped because no buffer is too small for it, and c.size - 1 would wrap
    // from 0 to 0xFFFFFFFF.
    if (c.size > 0) {
      BYTE small[8] = {0xAA};
      size = c.size - 1;
      type = 0;
      EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, small, &size), ERROR_MORE_DATA);
      EXPECT_EQ(size, c.size) << "the size needed";
      // The type arrives even though the data does not fit, as it is written before the sizes are
      // compared.
      EXPECT_EQ(type, c.type);
    }
    BYTE exact[8] = {0};
    size = sizeof exact;
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, exact, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.size);
  }
  DWORD got = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 7u);

  DWORD size2 = 4;
  BYTE buf[4];
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, buf, &size2), ERROR_FILE_NOT_FOUND);
  // A buffer without a size is refused before the key is looked at, since nothing would limit the
  // copy.
  EXPECT_EQ(RegQueryValueExA(key, "Count", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER)
      << "data without a size";
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Count", &reserved, nullptr, buf, &size2), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);

  EXPECT_EQ(RegDeleteValueA(key, "COUNT"), ERROR_SUCCESS);
  // The value is gone after the first delete, which named it in another case; the second delete
  // must say so and not succeed again.
  EXPECT_EQ(RegDeleteValueA(key, "Count"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(key, "Count", nullptr, nullptr, nullptr, &size2), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

// Enumeration goes by index over names sorted as if in upper case. The keys are made out of order,
// so the expected list can come only from the sorting.
TEST(Registry, EnumerationFollowsNamesWithoutCase) {
  TempMachine machine;
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Order");
  // Upper case order, as Windows compares: "_" (0x5F) comes after every letter.
  for (const char* name : {"gamma", "_under", "Beta", "alpha", "Zulu", "beta2"}) RegCloseKey(Create(key, name));
  // "Beta" sorts before "beta2" as BETA is a prefix of BETA2, and "_under" is last because 0x5F is
  // above 'Z', 0x5A. Sorted by lower case it would come first, since 'a' is 0x61.
  EXPECT_EQ(SubkeyNames(key), (std::vector<std::string>{"alpha", "Beta", "beta2", "gamma", "Zulu", "_under"}));

  char name[8];
  // The check needs the length to be below the size: 5 letters in a room of 5 answer
  // ERROR_MORE_DATA, while 6 leaves space for the NUL and comes back as 5.
  DWORD size = 5;  // "alpha" needs 6 with its NUL
  SetLastError(0xdeadbeef);
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  size = 6;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(name, "alpha");
  size = sizeof name;
  // The six keys have the indexes 0 to 5, so 6 is the first one past the end.
  EXPECT_EQ(RegEnumKeyExA(key, 6, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  for (const char* value : {"b", "A", "c"}) SetString(key, value, "0123456789");
  // The name fits here and the data does not: "0123456789" was stored with its NUL, so 11 bytes
  // are needed and only 4 are offered. The call reports the 11 without copying anything.
  DWORD nameSize = sizeof name, dataSize = 4, type = 0;
  BYTE data[16];
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 11u) << "the data size needed";
  // The opposite case, with room for the data but none for the name. The length of the name is
  // checked first, so the data size is not what fails.
  nameSize = 1;  // "A" needs 2
  dataSize = sizeof data;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
  std::string order;
  for (DWORD i = 0;; ++i) {
    // Both sizes are overwritten by a successful call, with 1 and 11 here, and have to be set to
    // the real buffer sizes before each index.
    nameSize = sizeof name;
    dataSize = sizeof data;
    LONG rc = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
    if (rc != ERROR_SUCCESS) {
      EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
      break;
    }
    EXPECT_EQ(nameSize, 1u);
    EXPECT_EQ(dataSize, 11u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    order += name;
  }
  EXPECT_EQ(order, "Abc");
  RegCloseKey(key);
}

// Opens the same key once per set of rights and tries each kind of operation on it. The operations
// share one value and one subkey name, so each round has to set up and clear away what the next
// calls depend on.
TEST(Registry, EachHandleGrantsOnlyTheRightsItWasOpenedWith) {
  TempMachine machine;
  // The subkey gives index 0 something to return. Without it a permitted enumeration would answer
  // ERROR_NO_MORE_ITEMS and not success.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Rights\\Sub"));
  BYTE data[4] = {1, 0, 0, 0};
  struct Case {
    REGSAM access;
    // Whether reading values, changing values, listing subkeys and making subkeys must work with
    // `access`.
    bool query, set, enumerate, create;
  } cases[] = {
      {KEY_QUERY_VALUE, true, false, false, false},
      {KEY_SET_VALUE, false, true, false, false},
      {KEY_ENUMERATE_SUB_KEYS, false, false, true, false},
      {KEY_CREATE_SUB_KEY, false, false, false, true},
      {KEY_READ, true, false, true, false},
      {KEY_WRITE, false, true, false, true},
      {DELETE, false, false, false, false},
      {KEY_ALL_ACCESS, true, true, true, true},
      {GENERIC_READ, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Rights", 0, c.access, &key), ERROR_SUCCESS);
    auto expect = [](bool allowed) { return allowed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED; };
    SetLastError(0xdeadbeef);
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_DWORD, data, 4), expect(c.set));
    // A handle that may not set leaves no value behind, and the queries below would then find
    // nothing. A second handle with full rights writes it, so that their result depends on the
    // rights of `key` alone.
    if (!c.set) {
      HKEY full = Create(HKEY_LOCAL_MACHINE, "Software\\Rights");
      RegSetValueExA(full, "v", 0, REG_DWORD, data, 4);
      RegCloseKey(full);
    }
    DWORD size = 4;
    BYTE out[4];
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, out, &size), expect(c.query));
    char name[16];
    size = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), expect(c.query));
    size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), expect(c.enumerate));
    HKEY sub = nullptr;
    // KEY_READ is what the new handle gets; the right that counts here is KEY_CREATE_SUB_KEY on
    // the parent handle.
    EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), expect(c.create));
    if (sub) RegCloseKey(sub);
    // Opening a key that exists takes no KEY_CREATE_SUB_KEY, so a "New" left over would let the
    // create succeed in a later round that expects a refusal. The result is ignored because most
    // rounds made no such key.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Rights\\New");
    // Deleting a value needs the same right as setting one. It comes last, since the queries above
    // need the value.
    EXPECT_EQ(RegDeleteValueA(key, "v"), expect(c.set));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
}

// The parameter is the platform: true for an NT machine, false for one of the 95 family.
class DeleteKey : public ::testing::TestWithParam<bool> {};

// The same call on a tree of three levels ends in two ways: NT refuses and keeps the whole tree,
// 95 removes it at once. The checks after the branch hold for both, as the tree is gone by then.
TEST_P(DeleteKey, NtRefusesAKeyWithSubkeysThe95FamilyDeletesTheTree) {
  const bool nt = GetParam();
  platform::MachineOptions options;
  options.nt = nt;
  TempMachine machine(options);
  HKEY leaf = Create(HKEY_LOCAL_MACHINE, "Software\\Tree\\Mid\\Leaf");
  SetString(leaf, "v", "x");
  RegCloseKey(leaf);

  SetLastError(0xdeadbeef);
  LONG rc = RegDeleteKeyA(HKEY_LOCAL_MACHINE, "software\\TREE");
  if (nt) {
    EXPECT_EQ(rc, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Tree\\Mid\\Leaf")) << "nothing of the tree goes";
    // NT needs the tree taken apart from the bottom: each deletion leaves its parent without
    // subkeys, which makes the parent the next key that can go.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tree\\Mid\\Leaf"), ERROR_SUCCESS)
        << "a leaf goes, values and all";
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tree\\Mid"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tree"), ERROR_SUCCESS);
  } else {
    EXPECT_EQ(rc, ERROR_SUCCESS);
  }
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Tree"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software"));
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tree"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, nullptr), ERROR_INVALID_PARAMETER);
  // The empty path resolves to the hive itself, and this is refused on both platforms before their
  // difference comes into play.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED) << "a hive is never deleted";

  // A recreated key of the same name is a new key: no stale handle reaches it.
  HKEY old = Create(HKEY_LOCAL_MACHINE, "Software\\Again");
  // `old` stays open through the deletion and the new creation, so it refers to the first key
  // while the name leads to the second.
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Again"), ERROR_SUCCESS);
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Again"));
  DWORD size = 0;
  // A handle keeps the id of its key and not the path. The answer must therefore be that the key
  // was deleted, and not that the value is missing from the new key.
  EXPECT_EQ(RegQueryValueExA(old, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(old);
}

// Every function that takes an open handle must notice that its key is gone, and say so in
// preference to a plain not found. The order of checks is tested too: a deleted key is reported
// before a missing right.
TEST_P(DeleteKey, AnOpenHandleToADeletedKeyAnswersKeyDeleted) {
  platform::MachineOptions options;
  options.nt = GetParam();
  TempMachine machine(options);
  // The handle holds the rights that the calls below need, so a missing right cannot be the reason
  // why they fail.
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Gone",
                    DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
  // Deleted while the handle is open, as a depth-first tree deletion does.
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Gone"), ERROR_SUCCESS);
  BYTE data[4] = {0};
  DWORD size = sizeof data;
  char name[16];
  HKEY out = nullptr;
  SetLastError(0xdeadbeef);
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, data, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_DWORD, data, 4), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_KEY_DELETED);
  size = sizeof name;
  // Enumerating subkeys learns from its own lookup whether the key exists, while the calls above
  // ask in Resolve. Both ways must give the same answer.
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  size = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &out, nullptr), ERROR_KEY_DELETED);
  // The walk itself answers only that nothing was found. WalkFrom then checks the handle's own key
  // and turns the answer into ERROR_KEY_DELETED.
  EXPECT_EQ(RegOpenKeyExA(key, "", 0, KEY_READ, &out), ERROR_KEY_DELETED);
  // A path below it is not looked for: the handle's own key is gone.
  EXPECT_EQ(RegOpenKeyExA(key, "Sub", 0, KEY_READ, &out), ERROR_KEY_DELETED);
  EXPECT_EQ(RegOpenKeyExA(key, "Sub\\Deeper", 0, KEY_READ, &out), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKeyA(key, "Sub"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKeyA(key, ""), ERROR_KEY_DELETED);
  EXPECT_EQ(out, nullptr);
  // That the key is gone comes before what the handle may do.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Gone"));
  // This handle lacks KEY_ENUMERATE_SUB_KEYS. If the rights were looked at first, NT would answer
  // ERROR_ACCESS_DENIED below.
  HKEY reader = Create(HKEY_LOCAL_MACHINE, "Software\\Gone", KEY_QUERY_VALUE);
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Gone"), ERROR_SUCCESS);
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(reader, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  RegCloseKey(reader);
  // Closing looks only into the handle table, so the handle of a deleted key still closes once,
  // and it is unknown after that.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

// The second lambda gives the two runs readable names in the test report, in place of an index.
INSTANTIATE_TEST_SUITE_P(Platforms, DeleteKey, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "NT" : "Win95"; });

// A protected key grants KEY_READ or parts of it. One right beyond that refuses the whole request;
// the call does not hand out a smaller set. Opening and creating are tried with the same table, as
// both end in Grant.
TEST(Protected, AProtectedKeyOpensOnlyForReadingAndIsNotDeleted) {
  TempMachine machine;  // NT: key security is NT's
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Locked"));
  std::string error;
  ASSERT_TRUE(platform::ProtectKey("HKEY_LOCAL_MACHINE\\Software\\Vendor\\Locked", &error)) << error;

  struct Case {
    // For DELETE | KEY_ENUMERATE_SUB_KEYS the second bit belongs to KEY_READ, but DELETE remains
    // once the reading rights are masked out, so the request is refused.
    REGSAM access;
    LONG expected;
  } cases[] = {
      {KEY_READ, ERROR_SUCCESS},
      {KEY_QUERY_VALUE, ERROR_SUCCESS},
      {KEY_ENUMERATE_SUB_KEYS, ERROR_SUCCESS},
      {KEY_SET_VALUE, ERROR_ACCESS_DENIED},
      {DELETE, ERROR_ACCESS_DENIED},
      {DELETE | KEY_ENUMERATE_SUB_KEYS, ERROR_ACCESS_DENIED},
      {KEY_ALL_ACCESS, ERROR_ACCESS_DENIED},
      {KEY_WRITE, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    // Not null at the start, so the null checked after a refused open was written by the call.
    HKEY key = reinterpret_cast<HKEY>(1);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\vendor\\locked", 0, c.access, &key), c.expected);
    if (c.expected == ERROR_SUCCESS) {
      RegCloseKey(key);
    } else {
      EXPECT_EQ(key, nullptr);
    }
    // The key exists, so the create makes nothing and only opens it. That must not be a way around
    // the protection.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Locked", 0, nullptr, 0, c.access, nullptr, &key,
                              nullptr),
              c.expected);
    if (c.expected == ERROR_SUCCESS) RegCloseKey(key);
  }
  HKEY sub = nullptr;
  // The refusal comes from the protected parent, although only KEY_READ is asked for on the new
  // key.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Locked\\New", 0, nullptr, 0, KEY_READ, nullptr, &sub,
                            nullptr),
            ERROR_ACCESS_DENIED)
      << "no subkey can be made below it";
  // "Locked" has no subkeys, so the protection alone is the reason for this refusal.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Locked"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Locked"));
  // An unknown root fails, and the message has to contain the name that was given.
  EXPECT_FALSE(platform::ProtectKey("HKEY_NOWHERE\\X", &error));
  EXPECT_NE(error.find("HKEY_NOWHERE"), std::string::npos);
}

// Windows 95 has no key security: a protected key, and the rights a handle was opened with,
// refuse nothing there.
TEST(Protected, OnWindows95NothingIsRefused) {
  platform::MachineOptions options;
  options.nt = false;
  TempMachine machine(options);
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Locked"));
  std::string error;
  // The protection can be recorded on a 95 machine as well; the calls below show that it has no
  // effect there.
  ASSERT_TRUE(platform::ProtectKey("HKEY_LOCAL_MACHINE\\Software\\Vendor\\Locked", &error)) << error;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Locked", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // Opened for reading values only, yet setting, deleting and creating a subkey work through this
  // handle, because OpenWith and the create skip the rights when the machine has no key security.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Locked", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "v"), ERROR_SUCCESS);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_SUCCESS);
  RegCloseKey(sub);
  RegCloseKey(key);
  // The tree contains the protected key and its subkey "New", and neither stops the deletion.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Vendor"), ERROR_SUCCESS) << "the whole tree goes";
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Vendor"));
}

// Runs `child` in a forked process; its result is the exit status. The child ends at once,
// without the clean-up of a program's exit.
pid_t Fork(int (*child)(int readFd, int writeFd), int* toChild, int* fromChild) {
  // `down` carries bytes from the parent to the child and `up` the other way. The function returns
  // -1 when a pipe or the fork fails; otherwise the caller owns the two descriptors and has to
  // wait for the child.
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // Each side closes the ends it does not use. If the child kept the writing end of `down`, its
    // read would never see the end of the pipe when the parent closes it.
    close(down[1]);
    close(up[0]);
    int rc = child(down[0], up[1]);
    _exit(rc);
  }
  // With its copy of `up[1]` closed, the parent's read returns 0 when the child dies without a
  // word, where it would otherwise block forever.
  close(down[0]);
  close(up[1]);
  *toChild = down[1];
  *fromChild = up[0];
  return pid;
}

// Tells the other process through a pipe, which the platform does not see.
ssize_t Tell(int fd, const char* what) { return write(fd, what, 1); }

// Each step that fails returns a number of its own, from 10 up. The number becomes the exit
// status, which is how the parent's report shows which check failed.
int ChildSeesParentAndWrites(int readFd, int writeFd) {
  char go;
  // Waits until the parent has written and protected its keys; before that the open below could
  // find nothing.
  if (read(readFd, &go, 1) != 1) return 10;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Shared", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 11;
  char text[16] = {0};
  DWORD size = sizeof text;
  if (RegQueryValueExA(key, "FromParent", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
    return 12;
  if (std::strcmp(text, "hello") != 0) return 13;
  DWORD n = 42;
  if (RegSetValueExA(key, "FromChild", 0, REG_DWORD, reinterpret_cast<BYTE*>(&n), 4) != ERROR_SUCCESS) return 14;
  // The protection set by the parent is kept in the registry, not in the parent's memory.
  HKEY locked = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Shared\\Locked", 0, KEY_ALL_ACCESS, &locked) != ERROR_ACCESS_DENIED)
    return 15;
  RegCloseKey(key);
  if (Tell(writeFd, "d") != 1) return 16;
  return 0;
}

// The child is forked before the key exists, so what it finds can have come only through the
// registry. One byte in each direction fixes the order: the parent writes, the child reads and
// writes, the parent reads.
TEST(Registry, ProcessesOfOneMachineSeeEachOthersChanges) {
  TempMachine machine;
  int toChild = -1, fromChild = -1;
  pid_t pid = Fork(ChildSeesParentAndWrites, &toChild, &fromChild);
  ASSERT_GT(pid, 0);
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Shared");
  SetString(key, "FromParent", "hello");
  std::string error;
  // "Locked" was not created before this call, and the child expects access denied and not a
  // missing key. The test thus relies on ProtectKey making the key, and on the short root name
  // being understood.
  ASSERT_TRUE(platform::ProtectKey("HKLM\\Software\\Shared\\Locked", &error)) << error;
  ASSERT_EQ(Tell(toChild, "g"), 1);
  char done = 0;
  // Returns once the child has written its value. If the child failed earlier, the pipe ends, 0 is
  // read, and the test still goes on to the exit status that names the step.
  EXPECT_EQ(read(fromChild, &done, 1), 1);
  DWORD n = 0, size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "FromChild", nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &size), ERROR_SUCCESS);
  EXPECT_EQ(n, 42u);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed";
  close(toChild);
  close(fromChild);
  RegCloseKey(key);
}

// Gives -1 when the key cannot be opened, which keeps a missing key apart from an empty one, 0.
// The kill test below depends on that difference.
int CountSubkeys(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  int n = 0;
  char name[64];
  DWORD size = sizeof name;
  // Any error ends the count, not only the end of the list, and so would a name of 64 bytes or
  // more. The callers use short names only.
  while (RegEnumKeyExA(key, static_cast<DWORD>(n), name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    ++n;
    size = sizeof name;
  }
  RegCloseKey(key);
  return n;
}

// Makes 150 keys, one call each, and stops at the first that fails. The prefix keeps the names of
// two processes apart; "Busy" itself is made by whichever comes first.
int CreateKeys(const char* prefix) {
  for (int i = 0; i < 150; ++i) {
    std::string path = std::string("Software\\Busy\\") + prefix + std::to_string(i);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return 1;
    RegCloseKey(key);
  }
  return 0;
}

// Two processes write at the same time, and a writer that meets the lock must wait and not fail.
// The final count shows that no acknowledged key was lost either.
TEST(Registry, WritersOfTwoProcessesWaitForEachOther) {
  TempMachine machine;
  int toChild = -1, fromChild = -1;
  pid_t pid = Fork(
      [](int readFd, int) {
        char go;
        if (read(readFd, &go, 1) != 1) return 10;
        return CreateKeys("child");
      },
      &toChild, &fromChild);
  ASSERT_GT(pid, 0);
  // The child waits for this byte, so both loops start at about the same time and their writes
  // overlap.
  ASSERT_EQ(write(toChild, "g", 1), 1);
  EXPECT_EQ(CreateKeys("parent"), 0) << "no call of the parent failed while the child wrote";
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no call of the child failed";
  // 150 keys of each process; the child has been waited for, so both loops are complete here.
  EXPECT_EQ(CountSubkeys("Software\\Busy"), 300);
  close(toChild);
  close(fromChild);
}

// An import of 3000 keys is one change. The child is killed at different moments during it, and
// the parent must then find all of the keys or none.
TEST(Registry, AKilledProcessLeavesItsChangeWholeOrNotAtAll) {
  TempMachine machine;
  std::string text = "REGEDIT4\n";
  for (int i = 0; i < 3000; ++i)
    text += "[HKEY_LOCAL_MACHINE\\Software\\Big\\K" + std::to_string(i) + "]\n\"v\"=dword:00000001\n";
  // Fork takes a plain function pointer, so the lambda can capture nothing; it reaches the text
  // through this static pointer, which the child inherits.
  static const std::string* shared = nullptr;
  shared = &text;
  // Microseconds between the start of the import and the kill. The short delays tend to hit the
  // beginning and the longest may come after the end; either outcome is accepted, so the timing
  // cannot fail the test.
  for (int delayUs : {0, 2000, 10000, 50000}) {
    SCOPED_TRACE(delayUs);
    int toChild = -1, fromChild = -1;
    pid_t pid = Fork(
        [](int, int writeFd) {
          if (write(writeFd, "s", 1) != 1) return 10;
          std::string error;
          return platform::ImportRegText(*shared, &error) ? 0 : 11;
        },
        &toChild, &fromChild);
    ASSERT_GT(pid, 0);
    char started = 0;
    ASSERT_EQ(read(fromChild, &started, 1), 1);
    usleep(static_cast<useconds_t>(delayUs));
    // SIGKILL cannot be caught, so the child gets no chance to roll back or to close the database
    // by itself.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    int n = CountSubkeys("Software\\Big");
    // Without a commit not even "Big" exists, and the count is -1. Any number between 0 and 2999
    // would be a change that was half applied.
    EXPECT_TRUE(n == -1 || n == 3000) << n << " keys of 3000";
    // The journal of the killed writer is rolled back: the registry stays readable and writable.
    HKEY after = Create(HKEY_LOCAL_MACHINE, "Software\\AfterKill");
    EXPECT_NE(after, nullptr);
    RegCloseKey(after);
    std::string error;
    // Clears the way for the next delay. The import has to succeed as well when the kill came
    // early and there is no key to remove.
    ASSERT_TRUE(platform::ImportRegText("REGEDIT4\n[-HKEY_LOCAL_MACHINE\\Software\\Big]\n", &error)) << error;
    close(toChild);
    close(fromChild);
  }
}

// What another process reads: the machine's registry.db through a connection of its own.
class OtherProcess {
 public:
  // The connection is read-only and goes past the platform's functions, so it sees only what has
  // been committed to the files.
  explicit OtherProcess(const TempMachine& machine) {
    sqlite3_open_v2((machine.root() + "/registry.db").c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
  }
  ~OtherProcess() { sqlite3_close(db_); }
  // Whether a value of that name is stored anywhere.
  bool SeesValue(const char* name) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "SELECT 1 FROM vals WHERE name = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
    // False also when the query cannot run, so an absent value means something only next to one
    // that is seen; the tests check "Kept" or "Before" beside it. Finalizing the statement ends
    // the read, and the next call sees newer commits.
    bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    return found;
  }
  // Matches the name at any level of the tree, so a test has to use a name that occurs nowhere
  // else.
  bool SeesKey(const char* name) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "SELECT 1 FROM keys WHERE name = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    return found;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Measures how many statements a create takes, then makes the same create fail at each of them.
// After each failure neither this process nor the other connection may see a part of it, and
// earlier work has to stay.
TEST(Registry, EveryCallIsCommittedBeforeItReturnsAndAFailedOneUndoesItselfOnly) {
  TempMachine machine;
  OtherProcess other(machine);
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Run");
  SetString(key, "Kept", "1");
  EXPECT_TRUE(other.SeesValue("Kept")) << "another process sees a call's change as soon as it returns";
  // The statements of a create that makes two keys; the same create then fails at each of them
  // in turn, its commit the last.
  unsigned before = platform::HostCallCount(platform::HC_REGISTRY);
  // "Probe\Done" has the same shape as "Half\Done" below, two missing keys under the same parent,
  // so the number measured here covers every step of the later create.
  HKEY probe = Create(key, "Probe\\Done");
  unsigned statements = platform::HostCallCount(platform::HC_REGISTRY) - before;
  RegCloseKey(probe);
  // The child goes before its parent, as NT does not delete a key that has subkeys.
  ASSERT_EQ(RegDeleteKeyA(key, "Probe\\Done"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(key, "Probe"), ERROR_SUCCESS);
  // Guards the loop below: with a count near zero it would pass while testing next to nothing.
  ASSERT_GE(statements, 4u);
  for (unsigned n = 1; n <= statements; ++n) {
    SCOPED_TRACE(n);
    platform::FailNthCall(platform::HC_REGISTRY, n);
    HKEY partial = nullptr;
    LONG rc = RegCreateKeyExA(key, "Half\\Done", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &partial, nullptr);
    // Switches the failure off before the checks, which run statements of their own and must not
    // be the ones that fail.
    platform::FailNthCall(platform::HC_REGISTRY, 0);
    EXPECT_EQ(rc, ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(partial, nullptr);
    EXPECT_FALSE(KeyExists(key, "Half")) << "this process sees the failed call undone";
    EXPECT_FALSE(other.SeesKey("Half")) << "and so does another";
    EXPECT_TRUE(other.SeesValue("Kept"));
  }
  RegCloseKey(key);
}

// A call that returned success stays when its process is killed the moment after.
TEST(Registry, WhatACallReportedDoneOutlivesItsProcess) {
  TempMachine machine;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    int toChild = -1, fromChild = -1;
    pid_t pid = Fork(
        [](int readFd, int writeFd) {
          HKEY key = nullptr;
          if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Acknowledged", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr) != ERROR_SUCCESS)
            return 10;
          DWORD one = 1;
          if (RegSetValueExA(key, "Done", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4) != ERROR_SUCCESS) return 11;
          // Sent only after both calls have reported success, so once the parent reads this byte
          // the value has to survive.
          if (Tell(writeFd, "d") != 1) return 12;
          char never;
          // The parent keeps its end open and sends nothing, so the child stays blocked here, with
          // the registry open, until it is killed.
          return read(readFd, &never, 1) == 1 ? 13 : 14;  // waits for its end
        },
        &toChild, &fromChild);
    ASSERT_GT(pid, 0);
    char done = 0;
    ASSERT_EQ(read(fromChild, &done, 1), 1);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Acknowledged", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Done", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    RegCloseKey(key);
    // Without this a later round could find the value of an earlier one and pass although its own
    // was lost.
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Acknowledged"), ERROR_SUCCESS);
    close(toChild);
    close(fromChild);
  }
}

// A disk that fills up while values are written (the registry's files may not grow past a few
// pages more): every call that reported success is there afterwards, every one that failed
// answered an error (a failed write: ERROR_REGISTRY_IO_FAILED) and left nothing.
TEST(Registry, OnADiskThatFillsUpEveryAcknowledgedWriteStays) {
  TempMachine machine;
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Filling");
  RegCloseKey(key);
  // 300 values of 4000 bytes are 1,200,000 bytes, far more than the 262,144 bytes of growth that
  // the limit below allows, so some writes are bound to fail.
  constexpr int kWrites = 300;
  // Static because the child's function captures nothing; the path is set before the fork, so the
  // child has it too.
  static std::string wal;
  wal = machine.root() + "/registry.db-wal";
  int toChild = -1, fromChild = -1;
  pid_t pid = Fork(
      [](int, int writeFd) {
        struct stat st;
        off_t size = stat(wal.c_str(), &st) == 0 ? st.st_size : 0;
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        // The limit is an absolute file size, hence the present size of the journal plus 256 KiB.
        // It is set after the fork and holds for the child alone, so the parent can still use the
        // registry normally.
        struct rlimit limit = {static_cast<rlim_t>(size + 256 * 1024), static_cast<rlim_t>(size + 256 * 1024)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Filling", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 11;
        std::string data(4000, 'x');
        char results[kWrites];
        for (int i = 0; i < kWrites; ++i) {
          std::string name = "V" + std::to_string(i);
          LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size()));
          // 's' stands for success and 'f' for the expected error. 'x' is any other answer, which
          // the parent reports as a failure.
          results[i] = rc == ERROR_SUCCESS ? 's' : rc == ERROR_REGISTRY_IO_FAILED ? 'f' : 'x';
        }
        // The 300 bytes fit into the pipe at once, so the child can finish before the parent
        // reads, and the parent gets them in one read.
        return write(writeFd, results, kWrites) == kWrites ? 0 : 12;
      },
      &toChild, &fromChild);
  ASSERT_GT(pid, 0);
  char results[kWrites];
  ASSERT_EQ(read(fromChild, results, kWrites), kWrites);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Filling", 0, KEY_READ, &key), ERROR_SUCCESS);
  int succeeded = 0, full = 0;
  for (int i = 0; i < kWrites; ++i) {
    std::string name = "V" + std::to_string(i);
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size);
    if (results[i] == 's') {
      ++succeeded;
      EXPECT_EQ(rc, ERROR_SUCCESS) << name << " was reported written";
    } else {
      EXPECT_EQ(results[i], 'f') << name << ": a failed write answers ERROR_REGISTRY_IO_FAILED";
      full += results[i] == 'f';
      // A failed write must be gone completely: the value is not found, rather than present with a
      // part of its data.
      EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << name << " was reported failed";
    }
  }
  RegCloseKey(key);
  // Both outcomes have to occur. If all writes failed or all succeeded, the loop above would have
  // tested only one half of the promise.
  EXPECT_GT(succeeded, 0);
  EXPECT_GT(full, 0) << "the disk filled up";
  close(toChild);
  close(fromChild);
}

// The journal beside registry.db keeps only what was written since it was last folded into the
// file: once a flush has folded everything in, the next write starts it again at its own size, so
// neither a burst of writes leaves it large nor do later writes land on its old, maybe long
// uncached, blocks.
TEST(Registry, TheJournalShrinksBackOnceFoldedIn) {
  TempMachine machine;
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Burst");
  std::string data(3000, 'x');
  for (int i = 0; i < 200; ++i) {
    std::string name = "V" + std::to_string(i);
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  std::string wal = machine.root() + "/registry.db-wal";
  struct stat st;
  ASSERT_EQ(stat(wal.c_str(), &st), 0);
  // The data alone is 600,000 bytes, so a file larger than that still holds the whole burst.
  EXPECT_GT(st.st_size, 200 * 3000) << "the burst is in the journal";
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  // The flush folds the journal in, but its file is only started again by the next write. That is
  // why a small value is written before the size is measured.
  SetString(key, "After", "1");
  ASSERT_EQ(stat(wal.c_str(), &st), 0);
  EXPECT_LT(st.st_size, 64 * 1024) << "the write after the flush started the journal again";
  DWORD size = 0;
  // The last value of the burst must still be readable after the journal that held it was
  // overwritten.
  EXPECT_EQ(RegQueryValueExA(key, "V199", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, data.size());
  RegCloseKey(key);
}

// The journal is handed to the host a commit at a time: a small change is one write, a read
// none. When that write fails, on a failing or a full disk, or a later one of a large change, the
// call answers why and takes back only itself: neither this process nor another sees any of it,
// what was acknowledged before stays, and the next call works.
TEST(Registry, ACommitWhoseJournalWriteFailsTakesBackOnlyItself) {
  TempMachine machine;
  OtherProcess other(machine);
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Journal");
  SetString(key, "Before", "1");
  // The counters only grow, so each check takes the difference from a reading made just before the
  // call.
  unsigned writes = platform::HostCallCount(platform::HC_JOURNAL);
  SetString(key, "Small", "1");
  EXPECT_EQ(platform::HostCallCount(platform::HC_JOURNAL) - writes, 1u) << "a small change is one write";
  writes = platform::HostCallCount(platform::HC_JOURNAL);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Small", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(platform::HostCallCount(platform::HC_JOURNAL), writes) << "a read writes nothing";
  std::string big(600 * 1024, 'b');  // written out in several runs
  struct Case {
    const char* name;
    const std::string* data;
    unsigned nth;  // which of the call's journal writes fails
    // The errno that the failing write reports. EIO has to arrive as ERROR_REGISTRY_IO_FAILED and
    // ENOSPC as ERROR_DISK_FULL, so a program can tell a full disk from a broken one.
    int error;
    LONG expected;
  };
  std::string small = "1";
  const Case cases[] = {
      {"FailedSmall", &small, 1, EIO, ERROR_REGISTRY_IO_FAILED},
      {"FullSmall", &small, 1, ENOSPC, ERROR_DISK_FULL},
      {"FailedBigFirst", &big, 1, EIO, ERROR_REGISTRY_IO_FAILED},
      {"FailedBigLater", &big, 2, ENOSPC, ERROR_DISK_FULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(c.data->data());
    DWORD length = static_cast<DWORD>(c.data->size());
    platform::FailNthCall(platform::HC_JOURNAL, c.nth, false, c.error);
    EXPECT_EQ(RegSetValueExA(key, c.name, 0, REG_BINARY, bytes, length), c.expected);
    // Takes the failure away again; the same value is then written once more and must go through.
    platform::FailNthCall(platform::HC_JOURNAL, 0);
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(other.SeesValue(c.name));
    // The other connection must still see the older values, which also shows that its queries work
    // and that the missing value is really missing.
    EXPECT_TRUE(other.SeesValue("Before"));
    EXPECT_TRUE(other.SeesValue("Small"));
    ASSERT_EQ(RegSetValueExA(key, c.name, 0, REG_BINARY, bytes, length), ERROR_SUCCESS) << "the next call works";
    EXPECT_TRUE(other.SeesValue(c.name));
    std::string back(c.data->size(), '\0');
    size = static_cast<DWORD>(back.size());
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(back.data()), &size),
              ERROR_SUCCESS);
    // Read back in full, because remains of the failed attempt in the journal could otherwise go
    // unnoticed behind a correct size. EXPECT_TRUE keeps 600 KiB of text out of a failure message.
    EXPECT_TRUE(back == *c.data);
  }
  RegCloseKey(key);
}

// A change of any size reaches another process whole the moment its call returns: values from
// one page to some hundred, so that a commit's last frame falls at every place of the runs its
// journal is written out in.
TEST(Registry, AChangeOfAnySizeReachesAnotherProcessWhole) {
  TempMachine machine;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2((machine.root() + "/registry.db").c_str(), &other, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  // One prepared statement serves all sizes; it is bound, stepped and reset once per round.
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT data FROM vals WHERE name = ?1", -1, &read, nullptr), SQLITE_OK);
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Sizes");
  for (int pages = 1; pages <= 140; ++pages) {
    SCOPED_TRACE(pages);
    std::string name = "V" + std::to_string(pages);
    // The size goes from 1000 to 140,000 bytes. The letter changes each round, 'b' for 1, 'a' for
    // 26, 'b' again for 27, so data left from the round before cannot pass for the new value.
    std::string data(static_cast<size_t>(pages) * 1000, static_cast<char>('a' + pages % 26));
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    sqlite3_bind_text(read, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW) << sqlite3_errmsg(other);
    // SQLite owns this memory and keeps it only until the statement is stepped or reset, so the
    // comparison has to come before the reset.
    const char* seen = static_cast<const char*>(sqlite3_column_blob(read, 0));
    EXPECT_TRUE(seen != nullptr && static_cast<size_t>(sqlite3_column_bytes(read, 0)) == data.size() &&
                std::memcmp(seen, data.data(), data.size()) == 0);
    // Ends the read. An unfinished statement would hold the connection at its old view of the
    // database, and the next name could not be bound to it.
    sqlite3_reset(read);
  }
  // The statement goes first: sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(read);
  sqlite3_close(other);
  RegCloseKey(key);
}

// Another process holding the registry past the busy wait makes every call fail with
// ERROR_BUSY, never answer "not found" or "no more items". A writer holding the write lock
// stops writes only; one holding the file exclusively (which it can take only while no other
// process has the registry open) stops reads too.
TEST(Registry, ARegistryHeldPastTheBusyWaitIsAnError) {
  TempMachine elsewhere, machine;  // the second made is the one in use
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Held\\Sub");
  SetString(key, "Count", "1");
  RegCloseKey(key);
  key = Create(HKEY_LOCAL_MACHINE, "Software\\Held");
  SetString(key, "Value", "1");
  RegCloseKey(key);
  // Each call opens the key it works on, so that it runs whole on a registry opened anew.
  auto onHeld = [](auto body) {
    // Wraps `body` into a call that opens "Held", runs it on that handle and closes the handle. If
    // the open fails, its error is the result and `body` does not run, which is what happens when
    // the file is held exclusively.
    return [body] {
      HKEY held = nullptr;
      LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Held", 0, KEY_ALL_ACCESS, &held);
      if (rc != ERROR_SUCCESS) return rc;
      rc = body(held);
      RegCloseKey(held);
      return rc;
    };
  };
  struct Case {
    const char* name;
    std::function<LONG()> call;
    // Whether the call needs the write lock, and so whether a mere writer elsewhere must stop it.
    bool writes;
  } cases[] = {
      {"open and query", onHeld([](HKEY held) {
         DWORD size = 0;
         HKEY sub = nullptr;
         LONG rc = RegOpenKeyExA(held, "Sub", 0, KEY_READ, &sub);
         if (rc != ERROR_SUCCESS) return rc;
         rc = RegQueryValueExA(sub, "Count", nullptr, nullptr, nullptr, &size);
         RegCloseKey(sub);
         return rc;
       }),
       false},
      {"enumerate keys", onHeld([](HKEY held) {
         char name[64];
         DWORD size = sizeof name;
         return RegEnumKeyExA(held, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
       }),
       false},
      {"enumerate values", onHeld([](HKEY held) {
         char name[64];
         DWORD size = sizeof name;
         return RegEnumValueA(held, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
       }),
       false},
      {"set a value", onHeld([](HKEY held) {
         DWORD n = 2;
         return RegSetValueExA(held, "New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&n), 4);
       }),
       true},
      {"create a key", onHeld([](HKEY held) {
         HKEY k = nullptr;
         LONG rc = RegCreateKeyExA(held, "Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
         if (rc == ERROR_SUCCESS) RegCloseKey(k);
         return rc;
       }),
       true},
      {"delete a value", onHeld([](HKEY held) { return RegDeleteValueA(held, "Missing"); }), true},
      {"delete a key", onHeld([](HKEY held) { return RegDeleteKeyA(held, "Missing"); }), true},
  };
  // Shortens the wait so that the many calls that are meant to fail do so quickly. The last line
  // of the test sets it to 15000.
  platform::regstore::SetBusyTimeoutForTests(50);
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "held exclusively" : "write lock held");
    if (exclusive) {
      // This process lets go of the registry: it works on another machine for a moment.
      ASSERT_TRUE(platform::UseMachine(elsewhere.root(), nullptr));
      // "Held" was made on the other machine only, so not finding it shows that calls now reach
      // the registry of `elsewhere`.
      EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Held"));
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((machine.root() + "/registry.db").c_str(), &other), SQLITE_OK);
    if (exclusive) {
      // With a write-ahead journal BEGIN EXCLUSIVE by itself still lets readers in. The exclusive
      // locking mode, set before the transaction starts, keeps them out.
      ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ASSERT_EQ(sqlite3_exec(other, exclusive ? "BEGIN EXCLUSIVE; SELECT count(*) FROM keys" : "BEGIN IMMEDIATE", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other);
    if (exclusive) {
      // Switches back only after the lock has been taken, so the first call below opens a registry
      // that is already held.
      ASSERT_TRUE(platform::UseMachine(machine.root(), nullptr));
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Reads fail only when the file is held exclusively; writes fail in both rounds.
      LONG expected = c.writes || exclusive ? ERROR_BUSY : ERROR_SUCCESS;  // a writer does not stop readers
      EXPECT_EQ(c.call(), expected);
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    // The rollback ends the transaction, but in exclusive mode the connection keeps its locks
    // until it is closed, so both steps are needed before the calls can work again.
    sqlite3_close(other);
    for (const Case& c : cases)
      EXPECT_NE(c.call(), ERROR_BUSY) << c.name << ": the registry answers again once it is let go";
  }
  platform::regstore::SetBusyTimeoutForTests(15000);
}

// Lets the n-th statement fail for n = 1, 2, 3 and so on, first for a create of three levels and
// then for the deletion of that tree. Once n is larger than the number of statements the operation
// succeeds, and this ends the loop.
TEST(Registry, AFailingStatementLeavesNothingHalfDone) {
  platform::MachineOptions options;
  options.nt = false;  // a tree deletion is one call here
  TempMachine machine(options);
  // Each step of each operation fails once in turn; until the operation succeeds, it must
  // answer an I/O failure and leave the registry as it was.
  unsigned failures = 0;
  for (unsigned n = 1;; ++n) {
    platform::FailNthCall(platform::HC_REGISTRY, n);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\T1\\T2\\T3", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr);
    // The failure is cleared before KeyExists runs, whose own statements might otherwise be hit
    // and give a false answer.
    platform::FailNthCall(platform::HC_REGISTRY, 0);
    if (rc == ERROR_SUCCESS) {
      RegCloseKey(key);
      break;
    }
    ++failures;
    // Has to end the test and not merely record the error, since the loop has no other bound when
    // the create never succeeds.
    ASSERT_EQ(rc, ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\T1")) << "failed at statement " << n;
  }
  // A create of three keys takes several statements; fewer than four failures would mean that the
  // loop did not reach most of them.
  EXPECT_GE(failures, 4u);
  for (unsigned n = 1;; ++n) {
    platform::FailNthCall(platform::HC_REGISTRY, n);
    LONG rc = RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\T1");
    platform::FailNthCall(platform::HC_REGISTRY, 0);
    if (rc == ERROR_SUCCESS) break;
    ASSERT_EQ(rc, ERROR_REGISTRY_IO_FAILED);
    // Checks the deepest key, because its path can be opened only if all the keys above it are
    // still there too.
    ASSERT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\T1\\T2\\T3")) << "failed at statement " << n;
  }
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\T1"));
}

// Only the creation of a machine makes a registry: a registry.db that is missing, empty, no
// database, a database without the registry's tables, or no regular file, fails every call with
// ERROR_REGISTRY_CORRUPT, is left as it is, and is named with the fix.
TEST(Registry, AMissingEmptyOrDamagedRegistryIsNeverTakenForAnEmptyOne) {
  namespace fs = std::filesystem;
  // `make` puts the damaged thing where registry.db was, after the real file has been removed, and
  // `problem` is the text that the message must contain.
  struct Damage {
    const char* name;
    void (*make)(const std::string& file);
    const char* problem;
  } damages[] = {
      {"missing", [](const std::string&) {}, "the registry is missing"},
      {"empty", [](const std::string& file) { std::ofstream(file, std::ios::trunc); }, "the file is empty"},
      {"no database", [](const std::string& file) { std::ofstream(file, std::ios::trunc) << std::string(4096, 'x'); },
       "the registry is damaged"},
      {"another database",
       [](const std::string& file) {
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       "the registry is damaged"},
      {"a folder", [](const std::string& file) { fs::create_directory(file); }, "not a regular file"},
      {"a pipe", [](const std::string& file) { mkfifo(file.c_str(), 0644); }, "not a regular file"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    TempMachine machine;
    std::string file = machine.root() + "/registry.db";
    // The journal and the shared memory file go as well, so nothing of the old registry is left
    // beside the damaged file.
    for (const char* part : {"", "-wal", "-shm"}) fs::remove(file + part);
    d.make(file);
    // Also taken when nothing is there: the type is then "not found" and must be the same
    // afterwards, which shows that no call made a new file.
    fs::file_status before = fs::symlink_status(file);
    // Only a regular file has a size to compare; the folder, the pipe and the missing file are
    // judged by their type alone.
    uintmax_t size = fs::is_regular_file(before) ? fs::file_size(file) : 0;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_REGISTRY_CORRUPT);
    char name[64];
    DWORD nameSize = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_REGISTRY_CORRUPT);
    // The message must give the path of the file, what is wrong with it and the command that makes
    // a machine.
    std::string problem = platform::RegistryProblem();
    EXPECT_NE(problem.find(file + ": "), std::string::npos) << problem;
    EXPECT_NE(problem.find(d.problem), std::string::npos) << problem;
    EXPECT_NE(problem.find("tidalix machine create"), std::string::npos) << problem;
    EXPECT_EQ(fs::symlink_status(file).type(), before.type()) << "the file is left as it was";
    if (fs::is_regular_file(before)) {
      EXPECT_EQ(fs::file_size(file), size);
    }
  }
}

// The database engine is loaded when a registry is first opened: where it cannot be, the
// registry is an error that names the engine, never an empty registry, and the next open tries
// again.
TEST(Registry, ARegistryWhoseEngineCannotBeLoadedIsAnErrorNeverAnEmptyOne) {
  TempMachine first;
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(key);
  TempMachine second;
  // Opens a key on the second machine so that its registry is the one in use. Only then does going
  // back to the first one open that registry anew and need the engine again.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // The first machine's registry is opened anew, and its engine cannot be had this time.
  ASSERT_TRUE(platform::UseMachine(first.root()));
  platform::FailNthCall(platform::HC_ENGINE, 1, true);
  // The key does exist, so an answer of not found would mean that the registry had been taken for
  // an empty one.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kept", 0, KEY_READ, &key), ERROR_REGISTRY_IO_FAILED);
  std::string problem = platform::RegistryProblem();
  EXPECT_NE(problem.find(first.root() + "/registry.db: the database engine cannot be loaded (libsqlite3.so.0: "),
            std::string::npos)
      << problem;
  // Clears the failure that was set, so the next open can load the engine. It has to find the old
  // key and leave no problem recorded.
  platform::ResetHostCalls();
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kept", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(platform::RegistryProblem(), "");
}

// The machine folder as a read-only mount, in a mount namespace of the calling process's own.
// False when the host does not let this process make one.
bool MountReadOnly(const std::string& dir) {
  // Gives the process a mount table of its own, which usually takes privileges. A refusal is the
  // common reason for the test to be skipped.
  if (unshare(CLONE_NEWNS) != 0) return false;
  // Stops mounts from spreading between this namespace and the one it was copied from; without it
  // the read-only mount could appear on the host as well.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // Binds the folder onto itself, which turns it into a mount point whose flags can be changed
  // apart from the file system around it.
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  // A second call is needed because Linux ignores the read-only flag while a bind mount is being
  // made and honours it only on a remount.
  return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// A machine on a read-only file system is read as it stands, whether its registry was closed
// cleanly (no journal beside it) or another process has it open; writes answer
// ERROR_WRITE_PROTECT.
TEST(Registry, AReadOnlyMachineIsReadAndRefusesWrites) {
  TempMachine elsewhere, machine;  // the second made is the one in use
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Kept");
  SetString(key, "Name", "value");
  RegCloseKey(key);
  // Static so that the child's function, which can capture nothing, can use the path.
  static std::string root;
  root = machine.root();
  for (bool journal : {false, true}) {
    SCOPED_TRACE(journal ? "the registry open elsewhere" : "the registry closed");
    // Without a journal: this process lets go of the registry (its last connection folds the
    // journal back in and removes it). With one: this process keeps it open.
    ASSERT_TRUE(platform::UseMachine(journal ? machine.root() : elsewhere.root(), nullptr));
    // Does two things: it makes a call on the machine just chosen, so that its registry is in use,
    // and it confirms which one that is, as only `machine` has the key.
    EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Kept"), journal);
    EXPECT_EQ(std::filesystem::exists(root + "/registry.db-wal"), journal);
    int toChild = -1, fromChild = -1;
    pid_t pid = Fork(
        [](int, int) {
          // 77 is kept apart from the numbers of the checks: it says that the host does not allow
          // the mount, and the parent skips the test on it.
          if (!MountReadOnly(root)) return 77;
          if (!platform::UseMachine(root, nullptr)) return 10;
          if (!platform::RegistryProblem().empty()) return 11;
          HKEY key = nullptr;
          if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kept", 0, KEY_READ, &key) != ERROR_SUCCESS) return 12;
          char text[16] = {0};
          DWORD size = sizeof text;
          if (RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
            return 13;
          if (std::strcmp(text, "value") != 0) return 14;
          if (SubkeyNames(HKEY_LOCAL_MACHINE).empty()) return 15;
          RegCloseKey(key);
          // Opening with full rights still works, since an open writes nothing. The refusal comes
          // with the first call that changes something.
          if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kept", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 16;
          DWORD n = 1;
          if (RegSetValueExA(key, "New", 0, REG_DWORD, reinterpret_cast<BYTE*>(&n), 4) != ERROR_WRITE_PROTECT)
            return 17;
          if (RegDeleteValueA(key, "Name") != ERROR_WRITE_PROTECT) return 18;
          RegCloseKey(key);
          std::string error;
          // The import has to fail too, and its message must name the read-only machine as the
          // reason.
          if (platform::ImportRegText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\X]\n", &error)) return 19;
          if (error.find("the machine is read-only") == std::string::npos) return 20;
          return 0;
        },
        &toChild, &fromChild);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(toChild);
    close(fromChild);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this host does not let a test mount a folder read-only";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed";
  }
}

// Covers the arguments that are checked before or during the walk: a missing result pointer, a
// path that starts with a backslash, names that are too long and the empty path.
TEST(Registry, OpenAndCreateArguments) {
  TempMachine machine;
  HKEY key = reinterpret_cast<HKEY>(1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\NoSuchKey", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0, KEY_READ, nullptr, nullptr, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "\\Software", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  EXPECT_EQ(key, nullptr);
  // A key name is at most 255 bytes long.
  const std::string longest = "Software\\" + std::string(255, 'n');
  // The limit is for one name and not for the path: this path is 264 bytes long, 9 for "Software\"
  // and 255 for the last key. One more byte in that name is refused below.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, longest.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, (longest + "n").c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
      ERROR_INVALID_PARAMETER);
  EXPECT_EQ(key, nullptr);
  // An open of "" gives a new handle to the same key, with its own rights.
  HKEY parent = Create(HKEY_LOCAL_MACHINE, "Software\\Same");
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExA(parent, "", 0, KEY_QUERY_VALUE, &again), ERROR_SUCCESS);
  // Only the predefined roots give back the same handle for an empty path. Any other key gets a
  // second handle, which is closed separately.
  EXPECT_NE(again, parent);
  SetString(parent, "v", "x");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(again, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 2u);
  BYTE b = 0;
  // `again` was opened with KEY_QUERY_VALUE only, so it may not set a value although `parent`
  // names the same key and may.
  EXPECT_EQ(RegSetValueExA(again, "v", 0, REG_BINARY, &b, 1), ERROR_ACCESS_DENIED);
  RegCloseKey(again);
  RegCloseKey(parent);
}

}  // namespace
