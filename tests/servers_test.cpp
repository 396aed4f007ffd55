// SPDX-License-Identifier: MIT
// Self-registering servers are registered in a process of the machine, confined as every one
// is: what a server's constructor or DllRegisterServer tries outside the machine is refused,
// through `tidalix install` and `tidalix try` alike, while a server that behaves is registered
// and unregistered again; and what goes wrong in a registration is said plainly.
#include <gtest/gtest.h>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

const std::string kServers = TIDALIX_TEST_SERVERS;
const std::string kEscape = kServers + "/escape";

// A manifest of one product with the given files (name, host file), each a self-registering
// server, copied beside the manifest.
std::string ServersManifest(const e2e::ManifestDir& dir,
                            const std::vector<std::pair<std::string, std::string>>& files) {
  std::string list;
  for (const auto& [name, host] : files) {
    std::string source = "files/" + name;
    std::filesystem::create_directories(dir.dir() + "/files");
    std::filesystem::copy_file(host, dir.dir() + "/" + source, std::filesystem::copy_options::overwrite_existing);
    list += std::string(list.empty() ? "" : ",\n    ") + R"({"folder": ".", "name": ")" + name + R"(", "source": ")" +
            source + R"(", "flags": ["selfreg"]})";
  }
  return dir.Write("manifest.json", R"({
  "product": "Server Product",
  "installFolder": "{ProgramFiles}\\Server Product",
  "uninstaller": "UNINST.EXE",
  "uninstallKey": "ServerProduct",
  )" + e2e::EnglishTexts("Server Product") +
                                        R"(,
  "files": [
    )" + list + R"(
  ]
})");
}

bool Escaped() {
  return std::filesystem::exists(kEscape + "/by-constructor.txt") || std::filesystem::exists(kEscape + "/by-entry.txt");
}

TEST(Servers, AServerThatWritesOutsideTheMachineIsConfinedAndOneThatBehavesIsRegistered) {
  std::filesystem::remove_all(kEscape);
  std::filesystem::create_directories(kEscape);
  e2e::ManifestDir dir;
  std::string manifest = ServersManifest(
      dir, {{"ESCAPE.DLL", kServers + "/escaping_server.dll"}, {"SAMPLSRV.DLL", e2e::Bin("sample_server.dll")}});
  const std::string kSampleKey = "[HKEY_LOCAL_MACHINE\\Software\\Sample Server]";

  {
    SCOPED_TRACE("install");
    TempMachine m;
    auto r = e2e::Tidalix({"install", manifest, "--machine", m.root()});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_NE(r.out.find("  registered server C:\\Program Files\\Server Product\\ESCAPE.DLL\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  registered server C:\\Program Files\\Server Product\\SAMPLSRV.DLL\n"), std::string::npos)
        << r.out;
    EXPECT_FALSE(Escaped()) << "a server's code ran outside the machine's sandbox";
    EXPECT_NE(e2e::Export(m.root()).find(kSampleKey), std::string::npos) << "the sample server registered itself";
  }
  {
    SCOPED_TRACE("try");
    TempMachine m;
    auto r = e2e::Tidalix({"try", manifest, "--machine", m.root()});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_NE(r.out.find("  registered server C:\\Program Files\\Server Product\\ESCAPE.DLL\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  registered server C:\\Program Files\\Server Product\\SAMPLSRV.DLL\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  nothing: the machine is as it was\n"), std::string::npos)
        << "the uninstaller unregistered the sample server again\n"
        << r.out;
    EXPECT_FALSE(Escaped()) << "a server's code ran outside the machine's sandbox";
  }
}

// A registration that fails names why, and the install is taken back whole.
TEST(Servers, AFailedRegistrationSaysWhyAndLeavesTheMachineAsItWas) {
  e2e::ManifestDir dir;
  std::string text = dir.Write("notlib.dll", "not a library\r\n");
  struct {
    const char* what;
    std::string source;
    const char* protect;  // a key made read-only first, so that the server's own writes fail
    const char* says;
  } cases[] = {
      {"a file that is no library", text, nullptr,
       "files[0] (SERVER.DLL): DllRegisterServer: it is not a library of this machine (error 193)\n"},
      {"a library without the entry", kServers + "/entryless_library.dll", nullptr,
       "files[0] (SERVER.DLL): DllRegisterServer: the library has no DllRegisterServer\n"},
      {"a server whose registration fails", e2e::Bin("sample_server.dll"), "HKEY_LOCAL_MACHINE\\Software\\Classes",
       "files[0] (SERVER.DLL): DllRegisterServer: DllRegisterServer answered 0x80004005\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempMachine m;
    if (c.protect) {
      ASSERT_EQ(e2e::Tidalix({"reg", "protect", m.root(), c.protect}).status, 0);
    }
    auto tree = e2e::Tree(m.root());
    std::string registry = e2e::Export(m.root());
    auto r = e2e::Tidalix({"install", ServersManifest(dir, {{"SERVER.DLL", c.source}}), "--machine", m.root()});
    EXPECT_EQ(r.status, 1) << e2e::Describe(r);
    EXPECT_NE(r.err.find(std::string("tidalix install: ") + c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the machine is as it was before the install\n"), std::string::npos) << r.err;
    EXPECT_EQ(e2e::TreeDiff(tree, e2e::Tree(m.root())), std::vector<std::string>{});
    EXPECT_EQ(e2e::ExportDiff(registry, e2e::Export(m.root())), std::vector<std::string>{});
  }
}

}  // namespace
