// SPDX-License-Identifier: MIT
// The registry pass: whole subtrees on NT, one call per key on 95, and what a failure stops.
#include "removal/registry_keys.h"

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/advapi32/regtext.h"
#include "platform/core/oplog.h"
#include "removal/removal_test_util.h"

namespace {
using namespace blocktest;

class RegistryKeysTest : public RemovalTest {
 protected:
  static constexpr const char* kTree = "HKEY_LOCAL_MACHINE\\Software\\SampleTree";
  void MakeTree() {
    Reg(std::string("[") + kTree + "]\n\"v\"=\"1\"\n[" + kTree + "\\A]\n\"v\"=\"2\"\n[" + kTree +
        "\\A\\A1]\n\"v\"=dword:00000003\n[" + kTree + "\\A\\A2]\n[" + kTree + "\\B]\n[" + kTree +
        "\\B\\B1]\n\"v\"=\"4\"\n[HKEY_LOCAL_MACHINE\\Software\\Next]\n");
  }
};

TEST_F(RegistryKeysTest, NtDeletesTheWholeSubtree) {
  MakeTree();
  Load({}, {}, {{HKLM, "Software\\SampleTree"}, {HKLM, "Software\\Next"}});
  RemoveRegistryKeys();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\SampleTree"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Next"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software"));
}

TEST_F(RegistryKeysTest, ProtectedSubkeyStopsItsEntryOnly) {
  MakeTree();
  std::string error;
  ASSERT_TRUE(platform::ProtectKey(std::string(kTree) + "\\A\\A2", &error)) << error;
  Load({}, {}, {{HKLM, "Software\\SampleTree"}, {HKLM, "Software\\Next"}});
  RemoveRegistryKeys();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\SampleTree\\A\\A1"));  // deleted before it
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\SampleTree\\A\\A2"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\SampleTree\\A"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\SampleTree\\B\\B1"));  // not reached
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Next"));              // the next entry still ran
  EXPECT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\SampleTree"), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryKeysTest, OneDeleteCallPerEntryOnWindows95) {
  // Told it is on 95 while the registry is NT's: a single RegDeleteKeyA per entry, which NT
  // refuses for a key with subkeys, so no subtree walk is made.
  MakeTree();
  Load({}, {}, {{HKLM, "Software\\SampleTree"}, {HKLM, ""}, {HKLM, "Software\\Next"}});
  IsNT = 0;
  RemoveRegistryKeys();
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\SampleTree\\A\\A1"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Next"));
  Finish();

  // On a 95 machine that one call takes the subtree with it.
  platform::MachineOptions options;
  options.nt = false;
  NewMachine(options);
  MakeTree();
  Load({}, {}, {{HKLM, "Software\\SampleTree"}});
  IsNT = 0;
  RemoveRegistryKeys();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\SampleTree"));
}

// The RegDeleteKeyA calls the pass made, in order, as the machine's log records them.
std::vector<std::string> KeyDeletions() {
  platform::FlushOperationLog();
  std::vector<std::string> calls;
  std::ifstream in(platform::OperationLogPath());
  std::string line;
  while (std::getline(in, line)) {
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("kind", "") == "key" && j.value("op", "") == "delete")
      calls.push_back(j.value("path", "") + " " + std::to_string(j.value("error", -1)));
  }
  return calls;
}

TEST_F(RegistryKeysTest, TheCallsMadeDeepestFirstOnNtAndOnePerEntryOn95) {
  const std::string tree = kTree;
  MakeTree();
  Load({}, {}, {{HKLM, "Software\\SampleTree"}, {HKLM, ""}, {HKLM, "Software\\Next"}});
  RemoveRegistryKeys();
  // Each key goes after everything below it, the listed key last; every call succeeds.
  EXPECT_EQ(KeyDeletions(),
            (std::vector<std::string>{tree + "\\A\\A1 0", tree + "\\A\\A2 0", tree + "\\A 0", tree + "\\B\\B1 0",
                                      tree + "\\B 0", tree + " 0", "HKEY_LOCAL_MACHINE\\Software\\Next 0"}));
  Finish();

  platform::MachineOptions options;
  options.nt = false;
  NewMachine(options);
  MakeTree();
  Load({}, {}, {{HKLM, "Software\\SampleTree"}, {HKLM, ""}, {HKLM, "Software\\Next"}, {HKLM, "Software\\Missing"}});
  IsNT = 0;
  RemoveRegistryKeys();
  // One call per entry with a subkey, whatever lies below it; none for the empty one.
  EXPECT_EQ(KeyDeletions(), (std::vector<std::string>{tree + " 0", "HKEY_LOCAL_MACHINE\\Software\\Next 0",
                                                      "HKEY_LOCAL_MACHINE\\Software\\Missing 2"}));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\SampleTree"));
}

TEST_F(RegistryKeysTest, EmptyMissingRepeatedAndAncestorFirstEntriesAreQuiet) {
  MakeTree();
  Load({}, {},
       {{HKLM, ""},
        {HKLM, "Software\\Missing"},
        {HKLM, "Software\\SampleTree"},
        {HKLM, "Software\\SampleTree"},
        {HKLM, "Software\\SampleTree\\A"},
        {HKCU, "Software\\Missing"}});
  RemoveRegistryKeys();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\SampleTree"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Next"));
  EXPECT_TRUE(Transcript().empty());
  Finish();

  // An empty SubKey makes no registry call at all, on either platform.
  for (int nt : {1, 0}) {
    Load({}, {}, {{HKLM, ""}});
    IsNT = nt;
    platform::ResetHostCalls();
    RemoveRegistryKeys();
    EXPECT_EQ(platform::HostCallCount(platform::HC_REGISTRY), 0u) << nt;
    Finish();
  }
}

// A block may name a key under the system's roots: HKEY_PERFORMANCE_DATA (NT's) holds no stored
// key, HKEY_DYN_DATA's keys (95's) refuse deletion, and the root of the other platform is no
// key. Each entry ends after at most one deletion call, and nothing stored changes.
TEST_F(RegistryKeysTest, KeysUnderTheSystemsRootsAreLeftAlone) {
  constexpr uint32_t HKPD = 0x80000004, HKDD = 0x80000006;
  const std::string pd = "HKEY_PERFORMANCE_DATA", dd = "HKEY_DYN_DATA";
  struct Case {
    int nt;
    std::vector<std::string> deletions;
  } cases[] = {
      {1, {}},  // nothing to open, so nothing to delete
      {0, {pd + "\\Software 6", dd + "\\PerfStats 5", dd + "\\Config Manager\\Enum 2", dd + "\\Software 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nt);
    platform::MachineOptions options;
    options.nt = c.nt != 0;
    NewMachine(options);
    MakeTree();
    const std::string before = platform::ExportRegText("", nullptr);
    Load({}, {}, {{HKPD, "Software"}, {HKDD, "PerfStats"}, {HKDD, "Config Manager\\Enum"}, {HKDD, "Software"}});
    IsNT = c.nt;
    RemoveRegistryKeys();
    EXPECT_EQ(KeyDeletions(), c.deletions);
    EXPECT_EQ(platform::ExportRegText("", nullptr), before);
    Finish();
  }
}

TEST_F(RegistryKeysTest, DeleteKeyTreeNeedsASubkey) {
  Start();
  platform::ResetHostCalls();
  SetLastError(0xdeadbeef);
  EXPECT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, nullptr), ERROR_BADKEY);
  EXPECT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, ""), ERROR_BADKEY);
  EXPECT_EQ(platform::HostCallCount(platform::HC_REGISTRY), 0u);
  EXPECT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software"));
}

}  // namespace
