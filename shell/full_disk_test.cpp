// SPDX-License-Identifier: MIT
// The whole uninstall in-process on a disk that fills up: from any write on (a file or the
// registry) every later one fails as on a full disk. The run still ends, removes nothing its block
// does not list, leaves the registry readable, never corrupts a shared count, and never removes
// a library another product still uses: a count that cannot be read or stored keeps the file
// without a question.
#include <cerrno>
#include <string>

#include "data/block_builder_test_util.h"
#include "platform/advapi32/regtext.h"
#include "platform/core/hostcalls.h"

namespace {
using namespace blocktest;

constexpr const char* kSharedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr const char* kSharedDll = "C:\\WINNT\\System32\\SHARED.DLL";

class FullDiskTest : public ProgramTest {
 protected:
  // The product (README.TXT, a shared library another product uses too, its keys) beside what
  // belongs to nobody in its block (a note in its folder, another product's key).
  void Prepare() {
    NewMachine({});
    std::string error;
    ASSERT_TRUE(platform::ImportRegText(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + std::string(kProductKey) +
            "]\n\"DisplayName\"=\"Sample\"\n\n[HKEY_LOCAL_MACHINE\\Software\\Sample]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"Keep\"=\"me\"\n\n"
            "[HKEY_LOCAL_MACHINE\\" +
            kSharedKey + "]\n\"" + "C:\\\\WINNT\\\\System32\\\\SHARED.DLL" + "\"=dword:00000002\n",
        &error))
        << error;
    M().Write(std::string(kInstall) + "README.TXT", "read me");
    M().Write(std::string(kInstall) + "NOTES.TXT", "the user's");
    M().Write(kSharedDll, "shared");
    Attach(TypicalBlock({{".", "README.TXT", 0}, {"C:\\WINNT\\System32", "SHARED.DLL", FE_SHARED}}, {},
                        {{HKLM, "Software\\Sample"}, {HKLM, kProductKey}}));
  }
  int Run() {
    std::string line;
    return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
  }
  bool KeyExists(const char* path) {
    HKEY key = nullptr;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS) RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }
  DWORD SharedCount() {
    HKEY key = nullptr;
    DWORD count = 0xdeadbeef, size = sizeof count, type = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xdeadbeef;
    if (RegQueryValueExA(key, "C:\\WINNT\\System32\\SHARED.DLL", nullptr, &type, reinterpret_cast<BYTE*>(&count),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      count = 0xdeadbeef;
    RegCloseKey(key);
    return count;
  }
};

TEST_F(FullDiskTest, FromAnyWriteOnNothingUnlistedGoesAndNoCountIsLost) {
  struct Filling {
    platform::HostCall call;
    const char* name;
  } fillings[] = {{platform::HC_WRITE, "file writes"}, {platform::HC_REGISTRY, "registry statements"}};
  for (const Filling& k : fillings) {
    unsigned failing = 0;
    for (unsigned n = 1;; ++n) {
      SCOPED_TRACE(std::string(k.name) + " failing from the " + std::to_string(n) + "th on");
      Prepare();
      Answers("OK,ENTER,OK");
      platform::ResetHostCalls();
      platform::FailNthCall(k.call, n, true, ENOSPC);
      int status = Run();
      bool reached = platform::HostCallCount(k.call) >= n;
      platform::ResetHostCalls();
      EXPECT_EQ(status, 0);
      // What the block does not list stays; the registry still opens and answers.
      EXPECT_EQ(M().Read(std::string(kInstall) + "NOTES.TXT"), "the user's");
      EXPECT_TRUE(KeyExists("Software\\Other"));
      EXPECT_EQ(platform::RegistryProblem(), "");
      // The count is 2 (its write failed) or 1; the library another product uses stays, and
      // nobody is asked about it.
      for (const auto& box : Kind("messagebox"))
        EXPECT_EQ(box["text"].get<std::string>().find(kSharedDll), std::string::npos);
      EXPECT_TRUE(M().Exists(kSharedDll));
      DWORD count = SharedCount();
      EXPECT_TRUE(count == 1 || count == 2) << count;
      if (!reached) break;  // the whole run made fewer calls: every point was failed
      ++failing;
      ASSERT_LT(n, 500u);
    }
    EXPECT_GT(failing, 0u) << k.name << ": the run made no such call";
    std::cout << k.name << ": failed from each of the first " << failing << " on\n";
  }
}

}  // namespace
