// SPDX-License-Identifier: MIT
// The Debian package as a user gets it: built by scripts/dist.sh from this build's programs,
// unpacked into an empty folder with dpkg-deb, and the tool run from there tries the sample
// product it carries, finding every program it needs inside the package and none of the build's.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e.h"

namespace {

TEST(Package, TheUnpackedDebRunsTryOnTheSampleProductFromItsOwnFiles) {
  if (e2e::OnPath("dpkg-deb").empty()) GTEST_SKIP() << "no dpkg-deb on this host";
  platform::testing::TempFolder folder("package");
  const std::string& work = folder.dir();
  std::string source = platform::testing::SourceDir();
  auto made = platform::testing::Run({"/bin/bash", source + "/scripts/dist.sh", "--deb-only", "--no-lintian",
                                      "--uncompressed", platform::testing::BinDir(), "-", "-", work + "/out"});
  ASSERT_EQ(made.status, 0) << e2e::Describe(made);
  std::string deb;
  for (const auto& f : e2e::fs::directory_iterator(work + "/out"))
    if (f.path().extension() == ".deb") deb = f.path().string();
  ASSERT_FALSE(deb.empty()) << made.out;

  std::string root = work + "/root";
  auto unpacked = platform::testing::Run({e2e::OnPath("dpkg-deb"), "-x", deb, root});
  ASSERT_EQ(unpacked.status, 0) << e2e::Describe(unpacked);
  EXPECT_EQ(e2e::fs::read_symlink(root + "/usr/bin/tidalix"), "../lib/tidalix/tidalix");
  for (const char* file :
       {"/usr/lib/tidalix/remover", "/usr/lib/tidalix/cmd", "/usr/share/man/man1/tidalix.1.gz",
        "/usr/share/bash-completion/completions/tidalix", "/usr/share/zsh/vendor-completions/_tidalix",
        "/usr/share/fish/vendor_completions.d/tidalix.fish", "/usr/share/doc/tidalix/copyright"})
    EXPECT_TRUE(e2e::fs::exists(root + file)) << file;

  // Nothing points back into the build: no bin folder, no source tree, no machine.
  std::map<std::string, std::string> env = {{"TIDALIX_BIN", "\x01unset"},
                                            {"TIDALIX_SOURCE", "\x01unset"},
                                            {"TIDALIX_MACHINE", "\x01unset"},
                                            {"TIDALIX_ANSWERS", "\x01unset"},
                                            {"PATH", root + "/usr/bin:/usr/bin:/bin"}};
  auto r = platform::testing::Run(
      {root + "/usr/bin/tidalix", "try", root + "/usr/share/doc/tidalix/samples/sample-product/manifest.json",
       "--allow", "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]*"},
      env);
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  EXPECT_NE(r.out.find("== result: 1 left behind, 0 not allowed: exit status 0"), std::string::npos) << r.out;
}

}  // namespace
