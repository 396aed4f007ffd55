// SPDX-License-Identifier: MIT
// Reading machine.ini: every value is held to its rules, a machine.ini that is no regular file is
// refused without being waited on, and a host failure while reading it is told as such.
#include "platform/core/machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/hostcalls.h"
#include "platform/testing/testing.h"

using platform::testing::TempMachine;

namespace {

namespace fs = std::filesystem;

void WriteIni(const std::string& dir, const std::string& text) {
  fs::remove(dir + "/machine.ini");
  std::ofstream(dir + "/machine.ini") << text;
}

TEST(MachineIni, EveryValueOutsideItsRulesNamesTheFileTheLineAndTheFix) {
  TempMachine m;
  const std::string head = "[machine]\nplatform=nt\n";  // lines 1 and 2
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"platform=xp", "platform must be nt or 95"},
      {"codepage=abc", "code page must be one of"},
      {"codepage=", "code page must be one of"},
      {"codepage=1251x", "code page must be one of"},
      {"codepage=437", "code page must be one of"},
      {"codepage=4294968548", "code page must be one of"},  // 1252 once it wraps around 32 bits
      {"shortnames=true", "shortnames must be yes or no"},
      {"language=../../x", "language must be a language tag"},
      {"language=", "language must be a language tag"},
      {"windows=..\\..\\..", "Windows folder must be an absolute path"},
      {"system=C:\\WINNT\\..\\..\\etc", "System folder must be an absolute path"},
      {"system=C:\\WINNT\\.\\System32", "System folder must be an absolute path"},
      {"system=C:\\WINNT\\\\System32", "System folder must be an absolute path"},
      {"system=C:/WINNT/System32", "System folder must be an absolute path"},
      {"system=WINNT\\System32", "System folder must be an absolute path"},
      {"windows=Q:\\WINNT", "Windows folder must be an absolute path"},  // a drive the machine lacks
      {"windows=C:\\WIN|NT", "Windows folder must be an absolute path"},
      {"no equals sign", "not a key=value line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteIni(m.root(), head + c.line + "\n");
    platform::MachineConfig config;
    std::string error;
    EXPECT_FALSE(platform::ReadMachineIni(m.root(), &config, &error));
    EXPECT_NE(error.find(m.root() + "/machine.ini:3: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("tidalix machine create"), std::string::npos) << error;
  }
  // What the rules allow is read as it stands.
  WriteIni(m.root(),
           "[machine]\nplatform=95\ncodepage=932\nshortnames=no\nlanguage=pt-br\nwindows=C:\\WIN 95\n"
           "system=c:\\WIN 95\\SYSTEM\n");
  platform::MachineConfig config;
  std::string error;
  ASSERT_TRUE(platform::ReadMachineIni(m.root(), &config, &error)) << error;
  EXPECT_FALSE(config.nt);
  EXPECT_EQ(config.codepage, 932u);
  EXPECT_FALSE(config.shortNames);
  EXPECT_EQ(config.language, "en") << "a language without texts of its own draws them in English";
  EXPECT_EQ(config.windows, "C:\\WIN 95");
  EXPECT_EQ(config.system, "c:\\WIN 95\\SYSTEM");
  for (unsigned cp : {874u, 936u, 949u, 950u, 1250u, 1258u}) {
    WriteIni(m.root(), "[machine]\nplatform=nt\ncodepage=" + std::to_string(cp) + "\n");
    ASSERT_TRUE(platform::ReadMachineIni(m.root(), &config, &error)) << error;
    EXPECT_EQ(config.codepage, cp);
  }
}

TEST(MachineIni, OneThatIsNoRegularFileIsRefusedAtOnce) {
  TempMachine m;
  const std::string ini = m.root() + "/machine.ini";
  const struct {
    const char* name;
    bool (*make)(const std::string& ini);
  } kinds[] = {
      {"a pipe", [](const std::string& ini) { return mkfifo(ini.c_str(), 0644) == 0; }},
      {"a folder", [](const std::string& ini) { return fs::create_directory(ini); }},
      {"a link", [](const std::string& ini) { return symlink("/etc/hostname", ini.c_str()) == 0; }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    fs::remove(ini);
    ASSERT_TRUE(k.make(ini));
    platform::MachineConfig config;
    std::string error;
    EXPECT_FALSE(platform::ReadMachineIni(m.root(), &config, &error));
    EXPECT_NE(error.find(ini + ": is not a regular file"), std::string::npos) << error;
  }
  fs::remove(ini);
}

// The open, the look at the open file and the read each fail in turn: the error names the file
// and the host's reason, and the machine in use stays the one it was.
TEST(MachineIni, AHostFailureWhileReadingItIsToldAndChangesNothing) {
  TempMachine m;
  platform::testing::TempFolder other("other-machine");
  std::string error;
  ASSERT_TRUE(platform::CreateMachine(other.Path("m"), platform::MachineOptions{}, &error)) << error;
  const std::string ini = other.Path("m") + "/machine.ini";
  for (platform::HostCall kind : {platform::HC_OPEN, platform::HC_FSTAT, platform::HC_READ}) {
    SCOPED_TRACE(kind);
    platform::FailNthCall(kind, 1, false, EIO);
    error.clear();
    EXPECT_FALSE(platform::UseMachine(other.Path("m"), &error));
    platform::FailNthCall(kind, 0);
    EXPECT_EQ(error, ini + ": cannot be read (Input/output error)");
    ASSERT_NE(platform::CurrentMachine(), nullptr);
    EXPECT_EQ(platform::CurrentMachine()->root, fs::canonical(m.root()).string());
  }
  EXPECT_TRUE(platform::UseMachine(other.Path("m"), &error)) << error;
  EXPECT_TRUE(platform::UseMachine(m.root(), &error)) << error;
}

// The folder a machine is built in cannot be made: the creation fails with the host's reason,
// and nothing is left where the machine was to be, nor beside it.
TEST(CreateMachine, AFolderThatCannotBeMadeLeavesNothing) {
  platform::testing::TempFolder base("no-machine");
  std::string error;
  platform::FailNthCall(platform::HC_MKDIR, 1, false, EIO);
  EXPECT_FALSE(platform::CreateMachine(base.Path("m"), platform::MachineOptions{}, &error));
  platform::FailNthCall(platform::HC_MKDIR, 0);
  EXPECT_EQ(error, base.dir() + ": Input/output error");
  EXPECT_TRUE(fs::is_empty(base.dir()));
  EXPECT_TRUE(platform::CreateMachine(base.Path("m"), platform::MachineOptions{}, &error)) << error;
}

}  // namespace
