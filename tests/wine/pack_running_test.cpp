// SPDX-License-Identifier: MIT
// TIDALIX.EXE on Wine does not pack over an uninstaller that runs, as on a machine: in a fresh
// 32-bit prefix reporting Windows NT, the packed REMOVER.EXE is started and left at its
// confirmation box; packing the same file again is refused with the sharing violation, in the
// words the machine's refusal uses, and the file stays as it was. Once the uninstaller is ended,
// the same pack goes through. Skipped only where Wine is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/e2e.h"
#include "tests/wine/wine_steps.h"

namespace {

using e2e::OnPath;
using wine_steps::Lower;
using wine_steps::ReadFile;

// The steps, on one display: each leaves OUT/STEP.out, .err and .rc; OUT/packed.exe and
// OUT/refused.exe are the uninstaller after the first pack and after the refused one, OUT/box.out
// the top-level windows (winedbg's "info wnd") when the second pack came.
const char kSteps[] = R"(set -u
export WINEPREFIX=$1 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
out=$2
uninstaller='C:\Prog\REMOVER.EXE'
step() {
  local name=$1
  shift
  timeout 120 "$@" >"$out/$name.out" 2>"$out/$name.err"
  echo $? >"$out/$name.rc"
}
pack() { step "$1" wine 'C:\Tools\TIDALIX.EXE' pack 'C:\Tools\manifest.json' --out "$uninstaller"; }
pack pack
cp "$WINEPREFIX/drive_c/Prog/REMOVER.EXE" "$out/packed.exe"
# The uninstaller asks for confirmation and waits: nobody answers it.
wine "$uninstaller" >"$out/remover.out" 2>"$out/remover.err" &
remover=$!
# Its box is up once a dialog window (class #32770) captioned with the product's name is there.
for _ in $(seq 120); do
  wine winedbg --command 'info wnd' >"$out/box.out" 2>/dev/null
  grep -q '#32770 .*Sample Tools' "$out/box.out" && break
  sleep 0.5
done
pack refused
cp "$WINEPREFIX/drive_c/Prog/REMOVER.EXE" "$out/refused.exe"
step still-running wine winedbg --command 'info proc'
step end wine taskkill /F /IM REMOVER.EXE
wait "$remover"
timeout 120 wineserver -w
pack after
)";

class WinePackRunning : public wine_steps::WineSteps {
 protected:
  WinePackRunning() : WineSteps("wine-pack-running", {"TIDALIX.EXE", "REMOVER.EXE"}, false) {}
};

TEST_F(WinePackRunning, ThePackOverARunningUninstallerIsRefusedAsOnAMachine) {
  std::string source = platform::testing::SourceDir();
  auto made = platform::testing::Run({OnPath("bash"), source + "/scripts/wine-prefix.sh", prefix_, "nt"});
  ASSERT_EQ(made.status, 0) << e2e::Describe(made);
  // The tool beside the uninstaller without a block, and the manifest, in the prefix's C:\Tools.
  std::string tools = prefix_ + "/drive_c/Tools";
  e2e::fs::create_directories(tools);
  for (const char* exe : {"TIDALIX.EXE", "REMOVER.EXE"}) e2e::fs::copy_file(e2e::Win32Bin(exe), tools + "/" + exe);
  e2e::fs::copy_file(e2e::Samples() + "/sample-product/manifest.json", tools + "/manifest.json");
  auto run = platform::testing::Run(
      {OnPath("bash"), source + "/scripts/with-display.sh", OnPath("bash"), "-c", kSteps, "steps", prefix_, out_});
  ASSERT_EQ(run.status, 0) << e2e::Describe(run);

  ASSERT_EQ(Status("pack"), 0) << Describe("pack");
  std::string packed = ReadFile(out_ + "/packed.exe");
  ASSERT_FALSE(packed.empty());
  // The uninstaller's box was up when the pack came, and it still ran after it.
  EXPECT_NE(ReadFile(out_ + "/box.out").find("#32770"), std::string::npos)
      << "the uninstaller's box never came up:\n"
      << ReadFile(out_ + "/box.out") << ReadFile(out_ + "/remover.err");
  EXPECT_NE(Lower(Step("still-running", "out")).find("remover.exe"), std::string::npos)
      << "the uninstaller did not wait at its box:\n"
      << Describe("still-running") << ReadFile(out_ + "/remover.err");

  // The words of the machine's refusal (tests/pack_dump_test.cpp), and the file as it was.
  EXPECT_EQ(Status("refused"), 1) << Describe("refused");
  EXPECT_NE(Step("refused", "err").find("C:\\Prog\\REMOVER.EXE: cannot be written (error 32 (sharing violation))"),
            std::string::npos)
      << Describe("refused");
  EXPECT_TRUE(ReadFile(out_ + "/refused.exe") == packed) << "the running uninstaller was replaced";

  // Ended, it holds the file no more: the same pack goes through.
  EXPECT_EQ(Status("end"), 0) << Describe("end");
  EXPECT_EQ(Status("after"), 0) << Describe("after");
}

}  // namespace
