// SPDX-License-Identifier: MIT
// Which uninstaller a product of an architecture packs, and what the architecture means on a
// machine, which has one view of its files and registry: either installs into it alike.
#include "tools/tidalix/architecture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/testing/testing.h"
#include "tools/tidalix/block.h"
#include "tools/tidalix/install.h"
#include "tools/tidalix/pack.h"

namespace tidalix {
namespace {

using platform::testing::TempFolder;
using platform::testing::TempMachine;

// A program image with the DOS header, "PE\0\0" at `pe` and the machine `machine`, and the
// block marker, as an uninstaller template carries it.
std::string Image(uint16_t machine, uint32_t pe = 0x80) {
  std::string image(0x100, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  for (int i = 0; i < 4; ++i) image[0x3C + i] = static_cast<char>((pe >> (8 * i)) & 0xFF);
  if (pe + 6 <= image.size()) {
    image.replace(pe, 4, std::string("PE\0\0", 4));
    image[pe + 4] = static_cast<char>(machine & 0xFF);
    image[pe + 5] = static_cast<char>(machine >> 8);
  }
  return image + kMarker + std::string(4, '\0');
}

TEST(Architecture, IsReadFromTheProgramsHeader) {
  struct {
    std::string image;
    const char* found;
  } cases[] = {
      {Image(0x14C), "x86"},
      {Image(0x8664), "x64"},
      {Image(0xAA64), "machine 0xAA64"},
      // No Windows program: a machine's, a header pointing past the end, one too short to hold it.
      {"\x7F"
       "ELF and the rest of a host program",
       ""},
      {Image(0x8664, 0xFFFFFFF0u), ""},
      {"MZ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ImageArchitecture(c.image), c.found) << c.found;
}

// A template of another architecture is refused, naming both; one that is no Windows program
// (the machine's uninstaller) fits either.
TEST(Architecture, PackTakesOnlyAnUninstallerOfTheProductsArchitecture) {
  TempMachine machine;
  TempFolder files("architecture");
  for (const char* architecture : {"x86", "x64"}) {
    Manifest m;
    std::string error;
    ASSERT_TRUE(ParseManifest(std::string(R"({"product": "P", "installFolder": "C:\\P", "uninstallKey": "P",
        "architecture": ")") + architecture +
                                  "\"}",
                              &m, &error))
        << error;
    bool wide = architecture == std::string("x64");
    PackOptions o;
    PackPlan plan;
    o.templatePath = files.Write("other", Image(wide ? 0x14C : 0x8664));
    EXPECT_FALSE(PackPlanned(m, o, false, &plan, &error)) << architecture;
    EXPECT_NE(error.find(std::string("is an uninstaller for ") + (wide ? "x86" : "x64") + ", and the product is for " +
                         architecture),
              std::string::npos)
        << error;
    o.templatePath = files.Write("own", Image(wide ? 0x8664 : 0x14C));
    EXPECT_TRUE(PackPlanned(m, o, false, &plan, &error)) << error;
    o.templatePath = files.Write("machine", std::string("\x7F"
                                                        "ELF ") +
                                                kMarker + std::string(4, '\0'));
    EXPECT_TRUE(PackPlanned(m, o, false, &plan, &error)) << error;
  }
}

// On a machine, an x64 product goes where the same product for x86 goes: the same folders, the
// same keys, the same shared count, and the same block.
TEST(Architecture, OnAMachineEitherInstallsIntoItsOneView) {
  TempFolder files("architecture");
  files.Write("files/tool.exe", "tool");
  files.Write("files/shared.dll", "shared");
  std::string templatePath = files.Write("remover", std::string("template ") + kMarker + std::string(4, '\0'));
  std::vector<std::string> done[2];
  std::string blocks[2];
  for (int wide = 0; wide < 2; ++wide) {
    TempMachine machine;
    std::string path =
        files.Write("manifest.json", std::string(R"({"product": "P", "installFolder": "{ProgramFiles}\\P",
        "uninstallKey": "P", "architecture": ")") +
                                         (wide ? "x64" : "x86") + R"(",
        "files": [{"name": "TOOL.EXE", "source": "files/tool.exe"},
                  {"folder": "{System}", "name": "SHARED.DLL", "source": "files/shared.dll", "flags": ["shared"]}],
        "registry": [{"root": "HKLM", "subkey": "Software\\P", "values": {"Level": 1}}]})");
    Manifest m;
    std::string error;
    ASSERT_TRUE(LoadManifest(path, &m, &error)) << error;
    InstallOptions o;
    o.templatePath = templatePath;
    InstallReport r;
    ASSERT_TRUE(InstallProduct(m, o, &r)) << r.failure;
    done[wide] = r.done.Lines();
    blocks[wide] = machine.Read("C:\\Program Files\\P\\UNINST.EXE");
  }
  EXPECT_EQ(done[1], done[0]);
  EXPECT_EQ(blocks[1], blocks[0]);
  EXPECT_NE(std::find(done[1].begin(), done[1].end(), "shared count of C:\\WINNT\\System32\\SHARED.DLL is 1"),
            done[1].end());
}

}  // namespace
}  // namespace tidalix
