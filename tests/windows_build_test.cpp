// SPDX-License-Identifier: MIT
// The Windows builds' programs, 32-bit and 64-bit, read as Windows reads them (the cross
// toolchain's objdump lists the PE headers and the import table): REMOVER.EXE a GUI program for
// the oldest Windows of its architecture, importing from the system's own DLLs only (no C
// runtime, which a fresh Windows 95 lacks), within its size budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/e2e.h"

namespace {

// The value of a line "NAME<blanks>VALUE" of objdump's header listing.
std::string HeaderValue(const std::string& listing, const std::string& name) {
  std::stringstream ss(listing);
  std::string line;
  while (std::getline(ss, line)) {
    if (line.rfind(name, 0) != 0 || line.size() == name.size() ||
        (line[name.size()] != ' ' && line[name.size()] != '\t'))
      continue;
    size_t value = line.find_first_not_of(" \t", name.size());
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

std::set<std::string> ImportedDlls(const std::string& listing) {
  std::set<std::string> dlls;
  std::stringstream ss(listing);
  std::string line;
  const std::string tag = "DLL Name: ";
  while (std::getline(ss, line)) {
    size_t at = line.find(tag);
    if (at == std::string::npos) continue;
    std::string name = line.substr(at + tag.size());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    dlls.insert(name);
  }
  return dlls;
}

// What differs between the two builds of each program.
struct Build {
  const char* folder;
  const char* objdump;
  const char* magic;
  const char* subsystemVersion;  // major.minor: 4.0 for 95 and NT 4, 5.2 the first for x86-64
  uintmax_t removerBudget;       // bytes
};
const Build kBuilds[] = {
    {"build-win32", "i686-w64-mingw32-objdump", "010b\t(PE32)", "4.0", 40u * 1024u},
    {"build-win64", "x86_64-w64-mingw32-objdump", "020b\t(PE32+)", "5.2", 48u * 1024u},
};

std::string SubsystemVersion(const std::string& listing) {
  return HeaderValue(listing, "MajorSubsystemVersion") + "." + HeaderValue(listing, "MinorSubsystemVersion");
}

TEST(WindowsBuild, RemoverIsAGuiProgramImportingOnlySystemDlls) {
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.folder);
    std::string exe = e2e::Win32Bin("REMOVER.EXE", b.folder);
    ASSERT_TRUE(e2e::fs::exists(exe)) << exe << " is missing (make windows builds it)";
    auto r = platform::testing::Run({e2e::OnPath(b.objdump), "-p", exe});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);

    EXPECT_EQ(HeaderValue(r.out, "Magic"), b.magic);
    EXPECT_EQ(HeaderValue(r.out, "Subsystem"), "00000002\t(Windows GUI)");
    EXPECT_EQ(SubsystemVersion(r.out), b.subsystemVersion);
    EXPECT_EQ(HeaderValue(r.out, "MajorOSystemVersion"), std::string(b.subsystemVersion).substr(0, 1));

    std::set<std::string> allowed = {"KERNEL32.DLL", "USER32.DLL",  "GDI32.DLL",
                                     "ADVAPI32.DLL", "SHELL32.DLL", "OLE32.DLL"};
    std::set<std::string> dlls = ImportedDlls(r.out);
    EXPECT_TRUE(dlls.count("KERNEL32.DLL")) << r.out;
    for (const std::string& dll : dlls) EXPECT_TRUE(allowed.count(dll)) << "REMOVER.EXE imports " << dll;

    EXPECT_LE(e2e::fs::file_size(exe), b.removerBudget);
  }
}

// TIDALIX.EXE and the sample server may use the C runtime, which every Windows since 98 and NT 4
// carries as MSVCRT.DLL, but nothing of the compiler's own (libstdc++, libgcc, winpthread), which
// no Windows has: those are linked in.
TEST(WindowsBuild, ToolAndSampleServerImportOnlySystemDllsAndTheCRuntime) {
  std::set<std::string> allowed = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "ADVAPI32.DLL",
                                   "SHELL32.DLL",  "OLE32.DLL",  "MSVCRT.DLL"};
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.folder);
    for (const char* name : {"TIDALIX.EXE", "sample_server.dll"}) {
      std::string file = e2e::Win32Bin(name, b.folder);
      ASSERT_TRUE(e2e::fs::exists(file)) << file << " is missing (make windows builds it)";
      auto r = platform::testing::Run({e2e::OnPath(b.objdump), "-p", file});
      ASSERT_EQ(r.status, 0) << e2e::Describe(r);
      EXPECT_EQ(HeaderValue(r.out, "Magic"), b.magic) << name;
      EXPECT_EQ(SubsystemVersion(r.out), b.subsystemVersion) << name;
      std::set<std::string> dlls = ImportedDlls(r.out);
      EXPECT_TRUE(dlls.count("KERNEL32.DLL")) << r.out;
      for (const std::string& dll : dlls) EXPECT_TRUE(allowed.count(dll)) << name << " imports " << dll;
    }
    auto r = platform::testing::Run({e2e::OnPath(b.objdump), "-p", e2e::Win32Bin("TIDALIX.EXE", b.folder)});
    EXPECT_EQ(HeaderValue(r.out, "Subsystem"), "00000003\t(Windows CUI)");
    // The server's entries go by their plain names, as GetProcAddress asks for them.
    r = platform::testing::Run({e2e::OnPath(b.objdump), "-p", e2e::Win32Bin("sample_server.dll", b.folder)});
    EXPECT_NE(r.out.find("] DllRegisterServer\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("] DllUnregisterServer\n"), std::string::npos) << r.out;
  }
}

}  // namespace
