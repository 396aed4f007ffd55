// SPDX-License-Identifier: MIT
// The product's entry in the list of installed programs: what the install and pack write into its
// Uninstall key, sized by what was installed, and what the manifest's texts may hold there.
#include "tools/tidalix/apps_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/core/hostcalls.h"
#include "platform/testing/testing.h"
#include "tools/tidalix/block.h"
#include "tools/tidalix/install.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/pack.h"
#include "windows.h"

namespace tidalix {
namespace {

using platform::testing::TempFolder;
using platform::testing::TempMachine;

const std::string kKey = std::string(kUninstallKey) + "\\Tool";

// Every value of the product's Uninstall key, by name: a text as it reads, a DWORD as "dword:N".
std::map<std::string, std::string> Entry() {
  std::map<std::string, std::string> out;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    char name[256];
    BYTE data[1024];
    DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    if (type == REG_DWORD)
      out[name] = "dword:" + std::to_string(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24);
    else out[name] = std::string(reinterpret_cast<char*>(data), dataSize).c_str();
  }
  RegCloseKey(key);
  return out;
}

class AppsEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    // 3000 and 100 bytes, and a template with its marker and no block.
    files_.Write("files/tool.exe", std::string(3000, 't'));
    files_.Write("files/readme.txt", std::string(100, 'r'));
    templatePath_ = files_.Write("remover", std::string("MZ template ") + kMarker + std::string(4, '\0') + " end");
  }

  // A manifest of the two files with `extra` fields, loaded.
  Manifest Load(const std::string& extra) {
    std::string path = files_.Write("manifest.json", R"({"product": "Tool", "installFolder": "C:\\Tool Folder",
      "uninstallKey": "Tool", "uninstaller": "UNINST.EXE")" +
                                                         extra + R"(,
      "files": [{"name": "TOOL.EXE", "source": "files/tool.exe"},
                {"folder": ".\\Docs", "name": "README.TXT", "source": "files/readme.txt"}]})");
    Manifest m;
    std::string error;
    EXPECT_TRUE(LoadManifest(path, &m, &error)) << error;
    return m;
  }

  bool Install(const Manifest& m, InstallReport* r) {
    InstallOptions o;
    o.templatePath = templatePath_;
    return InstallProduct(m, o, r);
  }

  // What the install left: the two files and the packed uninstaller, in KB rounded up.
  std::string InstalledKbOnDisk() const {
    uintmax_t bytes = 3000 + 100 + std::filesystem::file_size(machine_.Host("C:\\Tool Folder\\UNINST.EXE"));
    return "dword:" + std::to_string((bytes + 1023) / 1024);
  }

  TempMachine machine_;
  TempFolder files_{"apps-entry"};
  std::string templatePath_;
};

TEST_F(AppsEntry, TheInstallWritesEveryValueTheListShows) {
  InstallReport r;
  ASSERT_TRUE(
      Install(Load(R"(, "version": "2.1.0", "publisher": "Maker & Sons", "url": "https://example.com/tool")"), &r))
      << r.failure;
  std::map<std::string, std::string> want = {
      {"DisplayName", "Tool"},
      {"UninstallString", "\"C:\\Tool Folder\\UNINST.EXE\""},
      {"QuietUninstallString", "\"C:\\Tool Folder\\UNINST.EXE\" /S"},
      {"DisplayIcon", "C:\\Tool Folder\\UNINST.EXE,0"},
      {"InstallLocation", "C:\\Tool Folder"},
      {"DisplayVersion", "2.1.0"},
      {"Publisher", "Maker & Sons"},
      {"URLInfoAbout", "https://example.com/tool"},
      {"EstimatedSize", InstalledKbOnDisk()},
      {"NoModify", "dword:1"},
      {"NoRepair", "dword:1"},
  };
  EXPECT_EQ(Entry(), want);
}

TEST_F(AppsEntry, WhatTheManifestLeavesOutIsNotWritten) {
  InstallReport r;
  ASSERT_TRUE(Install(Load(""), &r)) << r.failure;
  std::map<std::string, std::string> entry = Entry();
  for (const char* name : {"DisplayVersion", "Publisher", "URLInfoAbout"}) EXPECT_EQ(entry.count(name), 0u) << name;
  EXPECT_EQ(entry["EstimatedSize"], InstalledKbOnDisk());
  EXPECT_EQ(entry["NoRepair"], "dword:1");
}

// A text the machine's code page cannot hold is found by the checks, before anything changes.
TEST_F(AppsEntry, ATextTheCodePageCannotHoldStopsTheInstallBeforeItChangesAnything) {
  for (const char* field : {"version", "publisher"}) {
    InstallReport r;
    EXPECT_FALSE(Install(Load(std::string(R"(, ")") + field + R"(": "\u7248")"), &r)) << field;
    EXPECT_FALSE(r.checked) << field;
    EXPECT_EQ(r.failure.rfind(std::string(field) + ": the machine's code page 1252 cannot represent", 0), 0u)
        << r.failure;
    EXPECT_FALSE(machine_.Exists("C:\\Tool Folder")) << field;
  }
}

// pack writes the same entry, sized by the files it finds; a key this uninstaller wrote before,
// without the values of the list, is written anew, and one as it should be is kept.
TEST_F(AppsEntry, PackWritesTheSameEntryAndMendsAnOlderOne) {
  Manifest m = Load(R"(, "version": "3.0", "publisher": "Maker")");
  InstallReport r;
  ASSERT_TRUE(Install(m, &r)) << r.failure;
  std::map<std::string, std::string> installed = Entry();
  std::string error;
  ASSERT_TRUE(RegRemoveValue(kHKLM, kKey, "QuietUninstallString", &error)) << error;
  ASSERT_TRUE(RegRemoveValue(kHKLM, kKey, "EstimatedSize", &error)) << error;
  PackOptions o;
  o.templatePath = templatePath_;
  PackPlan plan;
  UninstallKeyPlan key;
  ASSERT_TRUE(PackPlanned(m, o, false, &plan, &error)) << error;
  ASSERT_TRUE(PlanUninstallKey(m, plan, &key, &error)) << error;
  EXPECT_FALSE(key.present);
  ASSERT_TRUE(WriteUninstallKey(key, &error)) << error;
  EXPECT_EQ(Entry(), installed);
  ASSERT_TRUE(PlanUninstallKey(m, plan, &key, &error)) << error;
  EXPECT_TRUE(key.present);
}

// An install over the installed copy, and a pack, of a version that gives no version or publisher
// any more takes the old ones out of the entry; the failed install puts them back.
TEST_F(AppsEntry, WhatANewerManifestNoLongerGivesGoesFromTheEntry) {
  InstallReport r;
  ASSERT_TRUE(Install(Load(R"(, "version": "1.0", "publisher": "Maker", "url": "http://example.com/")"), &r))
      << r.failure;
  std::map<std::string, std::string> first = Entry();
  Manifest bare = Load("");
  // The registry fails right as the last of them is to go: the two gone before come back.
  InstallOptions failing;
  failing.templatePath = templatePath_;
  failing.beforeChange = [](const std::string& step) {
    if (step.find("remove value \"URLInfoAbout\"") != std::string::npos)
      platform::FailNthCall(platform::HC_REGISTRY, 1);
  };
  EXPECT_FALSE(InstallProduct(bare, failing, &r));
  platform::ResetHostCalls();
  EXPECT_TRUE(r.stuck.empty());
  EXPECT_EQ(Entry(), first);
  ASSERT_TRUE(Install(bare, &r)) << r.failure;
  std::map<std::string, std::string> entry = Entry();
  for (const char* name : {"DisplayVersion", "Publisher", "URLInfoAbout"}) EXPECT_EQ(entry.count(name), 0u) << name;

  std::string error;
  ASSERT_TRUE(RegWriteValue(kHKLM, kKey, "Publisher", REG_SZ, std::string("Maker\0", 6), &error)) << error;
  PackOptions o;
  o.templatePath = templatePath_;
  PackPlan plan;
  UninstallKeyPlan key;
  ASSERT_TRUE(PackPlanned(bare, o, false, &plan, &error)) << error;
  ASSERT_TRUE(PlanUninstallKey(bare, plan, &key, &error)) << error;
  EXPECT_FALSE(key.present);
  ASSERT_TRUE(WriteUninstallKey(key, &error)) << error;
  EXPECT_EQ(Entry().count("Publisher"), 0u);
  ASSERT_TRUE(PlanUninstallKey(bare, plan, &key, &error)) << error;
  EXPECT_TRUE(key.present);
}

TEST(AppsEntryValues, ShowAsPackTellsThem) {
  EXPECT_EQ(ValueText({"NoModify", REG_DWORD, std::string("\x01\0\0\0", 4)}, 1252), "dword:00000001");
  EXPECT_EQ(ValueText({"EstimatedSize", REG_DWORD, std::string("\x4A\x83\0\0", 4)}, 1252), "dword:0000834a");
  EXPECT_EQ(ValueText({"Publisher", REG_SZ, std::string("Caf\xE9\0", 5)}, 1252), "\"Caf\xC3\xA9\"");
}

}  // namespace
}  // namespace tidalix
