// SPDX-License-Identifier: MIT
// A product installed for one user, and uninstalls by a user without an administrator's rights:
// the machine plays such a user with keys of all users protected (they grant only reading) and a
// drive root it may not write. A per-user product goes whole and writes nothing of the machine's;
// what the system refuses to remove of a product for all users is named in the completion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/e2e.h"

namespace {
using nlohmann::json;
using platform::testing::TempMachine;

const char kUserFolder[] = "C:\\WINNT\\Profiles\\User\\Local Settings\\Application Data\\Programs\\Notes Pad";

// The keys of all users an uninstall would write without rights to: the restart's list, the
// machine's programs and the shared counts.
const char* const kMachineKeys[] = {
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
};

// C:\ taking no new file until the guard ends, as for a user without rights.
struct RootUnwritable {
  explicit RootUnwritable(const TempMachine& m) : root(m.root() + "/drive_c") {
    EXPECT_EQ(chmod(root.c_str(), 0555), 0);
  }
  ~RootUnwritable() { chmod(root.c_str(), 0755); }
  std::string root;
};

// The user without rights: the keys above protected, and the drive's root unwritable.
struct Unprivileged {
  explicit Unprivileged(const TempMachine& m) : root(m) {
    for (const char* key : kMachineKeys) {
      auto r = e2e::Tidalix({"reg", "protect", m.root(), key});
      EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    }
  }
  RootUnwritable root;
};

std::vector<json> Lines(const std::string& path) {
  std::vector<json> lines;
  for (const std::string& l : platform::testing::ReadLines(path)) lines.push_back(json::parse(l));
  return lines;
}

TEST(UserScope, APerUserProductUninstallsWithoutRightsLeavingNothingAndWritingNothingOfTheMachines) {
  TempMachine m;
  auto before = e2e::Tree(m.root());
  std::string keysBefore = e2e::Export(m.root());
  std::string machineKeysBefore = e2e::Export(m.root(), "HKEY_LOCAL_MACHINE");

  auto r = e2e::Tidalix({"install", e2e::Samples() + "/user-product/manifest.json", "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_NE(r.out.find(std::string("packed ") + kUserFolder + "\\UNINST.EXE"), std::string::npos) << r.out;
  EXPECT_NE(
      r.out.find("wrote key HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NotesPad"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(e2e::Export(m.root(), "HKEY_LOCAL_MACHINE"), machineKeysBefore) << "the install wrote a key of all users";
  EXPECT_EQ(e2e::Tidalix({"programs", m.root()}).out, "Notes Pad\n");
  // The packed copy asks for no administrator; the template is left as it was.
  std::string packed = m.Read(std::string(kUserFolder) + "\\UNINST.EXE");
  EXPECT_NE(packed.find("level=\"asInvoker\"            uiAccess"), std::string::npos);
  EXPECT_EQ(packed.find("requireAdministrator"), std::string::npos);
  std::ifstream templ(e2e::Bin("remover"), std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(templ)), std::istreambuf_iterator<char>());
  EXPECT_NE(image.find("level=\"requireAdministrator\""), std::string::npos);

  std::string transcript = m.root() + "/../user-scope.jsonl";
  {
    Unprivileged user(m);
    r = e2e::Tidalix({"uninstall", m.root(), "Notes Pad"},
                     {{"TIDALIX_ANSWERS", "OK,YES,OK"}, {"TIDALIX_TRANSCRIPT", transcript}});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    // The batch file ends once the program has: the folder, the batch and its marker go.
    EXPECT_TRUE(platform::testing::WaitUntil([&] { return e2e::Tree(m.root()) == before; }));
  }
  EXPECT_EQ(e2e::TreeDiff(before, e2e::Tree(m.root())), std::vector<std::string>{});
  EXPECT_EQ(e2e::ExportDiff(keysBefore, e2e::Export(m.root())), std::vector<std::string>{});
  // Confirmed, the write-protected README.TXT deleted, and a completion that has nothing to tell.
  std::vector<json> boxes = Lines(transcript);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2]["text"], "Notes Pad has been removed.");
  EXPECT_EQ(boxes[2]["style"], 64);
  // Nothing was put at the drive's root nor left for the next start, even for a moment.
  for (const json& line : Lines(m.root() + "/log/UNINST.EXE.jsonl")) {
    if (!line.contains("op")) continue;
    EXPECT_NE(line["op"], "delete at restart") << line.dump();
    EXPECT_NE(line.value("path", "").rfind("C:\\Delme", 0), 0u) << line.dump();
  }
  EXPECT_EQ(e2e::Tidalix({"programs", m.root()}).out, "");
}

// A product for all users uninstalled by a user without rights: what the system refuses stays,
// and the completion says so, naming each refused file and key below the product's text in a
// warning box; the run still ends with 0, as a confirmed run does, and an unattended one with 1.
// The drive's root refuses the batch file, which goes into the user's temporary folder instead
// and deletes itself: the program and its folder still go.
TEST(UserScope, WhatTheSystemRefusesIsNamedInTheCompletion) {
  for (bool unattended : {false, true}) {
    SCOPED_TRACE(unattended ? "unattended" : "confirmed");
    TempMachine m;
    for (const char* product : {"other-product", "sample-product"}) {
      auto r = e2e::Tidalix({"install", e2e::Samples() + "/" + product + "/manifest.json", "--machine", m.root()});
      ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    }
    for (const char* key : {"HKEY_LOCAL_MACHINE\\Software\\Sample Tools\\Settings",
                            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"}) {
      auto r = e2e::Tidalix({"reg", "protect", m.root(), key});
      ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    }
    std::string transcript = m.root() + "/../refused.jsonl";
    RootUnwritable root(m);
    auto r = unattended ? e2e::Tidalix({"run", m.root(), "C:\\Program Files\\Sample Tools\\REMOVER.EXE", "/S"},
                                       {{"TIDALIX_TRANSCRIPT", transcript}})
                        : e2e::Tidalix({"uninstall", m.root(), "Sample Tools"},
                                       {{"TIDALIX_ANSWERS", "OK,YES,OK"}, {"TIDALIX_TRANSCRIPT", transcript}});
    EXPECT_EQ(r.status, unattended ? 1 : 0) << e2e::Describe(r);
    EXPECT_TRUE(platform::testing::WaitUntil([&] {
      return !m.Exists("C:\\Program Files\\Sample Tools") &&
             !m.Exists("C:\\WINNT\\Profiles\\User\\Local Settings\\Temp\\Delme.bat");
    }));
    EXPECT_FALSE(m.Exists("C:\\Delme.bat"));
    std::vector<json> boxes = Lines(transcript);
    EXPECT_EQ(boxes.size(), unattended ? 1u : 4u);  // the unattended run's font broadcast only
    if (unattended) continue;
    // The shared DLL's count could not be lowered, so it stays; the key below a refused one
    // cannot go either.
    EXPECT_EQ(boxes.back()["text"],
              "Sample Tools has been removed from your computer.\n\n"
              "C:\\WINNT\\System32\\SAMPLESH.DLL\n"
              "HKEY_LOCAL_MACHINE\\Software\\Sample Tools\n"
              "HKEY_LOCAL_MACHINE\\Software\\Sample Tools\\Settings");
    EXPECT_EQ(boxes.back()["style"], 48);  // MB_ICONWARNING
    EXPECT_TRUE(m.Exists("C:\\WINNT\\System32\\SAMPLESH.DLL"));
  }
}

// The Windows uninstaller packed for each scope: the level its manifest asks for is the product's,
// read back as Windows reads it (python3-pefile, through the resource directory), the file is
// still an executable pefile finds nothing amiss in, the block's marker is there once and the
// block loads, and the template stays as it was. The 64-bit uninstaller takes the samples as x64
// products, as the 64-bit road does.
TEST(UserScope, PackingTheWindowsUninstallerSetsTheProductsLevelInAValidExecutable) {
  const std::string script = std::string(TIDALIX_SOURCE_TREE) + "/tests/packed_level.py";
  for (const char* build : {"build-win32", "build-win64"}) {
    SCOPED_TRACE(build);
    const bool x64 = std::string(build) == "build-win64";
    std::string templ = e2e::Win32Bin("REMOVER.EXE", build);
    ASSERT_TRUE(e2e::fs::exists(templ)) << templ << " is missing (make windows builds it)";
    auto read = [](const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string image = read(templ);
    struct {
      const char* product;
      const char* out;
      const char* level;
    } cases[] = {
        {"sample-product", "C:\\Program Files\\Sample Tools\\REMOVER.EXE", "requireAdministrator\n"},
        {"user-product", "C:\\WINNT\\Profiles\\User\\Local Settings\\Application Data\\Programs\\Notes Pad\\UNINST.EXE",
         "asInvoker\n"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.product);
      TempMachine m;
      std::string manifest = e2e::Samples() + "/" + c.product + "/manifest.json";
      if (x64) {
        std::string text = read(manifest);
        text.insert(text.find('{') + 1, "\"architecture\": \"x64\",");
        manifest = m.root() + "/../" + c.product + "-x64.json";
        std::ofstream(manifest) << text;
      }
      auto r = e2e::Tidalix({"pack", manifest, "--machine", m.root(), "--out", c.out, "--template", templ});
      ASSERT_EQ(r.status, 0) << e2e::Describe(r);
      std::string packed = m.Read(c.out);
      ASSERT_GT(packed.size(), image.size());
      size_t markers = 0;
      for (size_t at = packed.find("wwgT)H"); at != std::string::npos; at = packed.find("wwgT)H", at + 1)) ++markers;
      EXPECT_EQ(markers, 1u);
      auto level = platform::testing::Run({"/usr/bin/python3", script, m.Host(c.out)});
      EXPECT_EQ(level.status, 0) << e2e::Describe(level);
      EXPECT_EQ(level.out, c.level) << e2e::Describe(level);
      r = e2e::Tidalix({"dump", "--machine", m.root(), c.out});
      EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    }
    EXPECT_EQ(read(templ), image) << "the template was changed";
  }
}

}  // namespace
