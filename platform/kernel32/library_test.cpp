// SPDX-License-Identifier: MIT
// Libraries: a small shared library copied into the machine, loaded by its Windows path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/testing.h"
#include "windows.h"

namespace {

using platform::testing::TempMachine;

// An export as the function type it has.
template <class F>
F Export(HMODULE module, const char* name) {
  // A null result stays null through both casts, so callers can still compare it with nullptr.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string SampleLibraryHostPath() { return platform::testing::BinDir() + "/k32sample.so"; }

// Gives an empty string when the file cannot be opened, which SetUp turns into a failure.
std::string SampleLibrary() {
  std::ifstream in(SampleLibraryHostPath(), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Gives each test a fresh machine with its own copy of the sample library in the System folder, so
// a test may delete or lock that copy without disturbing the others. The fatal assertion in SetUp
// keeps a test body from running without the library.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string library = SampleLibrary();
    ASSERT_FALSE(library.empty()) << "sample library missing: " << SampleLibraryHostPath();
    machine_.Write("C:\\WINNT\\System32\\SAMPLE.DLL", library);
  }
  TempMachine machine_;
};

TEST_F(LibraryTest, LoadsCallsAnExportAndFrees) {
  SetLastError(0xdeadbeef);
  HMODULE module = LoadLibraryA("c:\\winnt\\system32\\sample.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_GE(reinterpret_cast<uintptr_t>(module), 32u);

  auto unregister = Export<HRESULT (*)(void)>(module, "DllUnregisterServer");
  ASSERT_NE(unregister, nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(unregister(), S_OK);
  EXPECT_EQ(GetLastError(), 0x5A17u) << "the library reaches the stand-in's SetLastError";
  auto calls = Export<int (*)(void)>(module, "SampleUnregisterCalls");
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls(), 1);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LibraryTest, BareNameIsSearchedAndExtensionAdded) {
  // "sample" becomes "sample.DLL", and as none of the names has a path, the search reaches the
  // copy in the System folder. Each pass frees its module, so the next one loads anew.
  for (const char* name : {"SAMPLE.DLL", "sample", "Sample.Dll"}) {
    SetLastError(0xdeadbeef);
    HMODULE module = LoadLibraryA(name);
    EXPECT_NE(module, nullptr) << name << ": " << GetLastError();
    if (module != nullptr) {
      EXPECT_TRUE(FreeLibrary(module));
    }
  }
  SetLastError(0xdeadbeef);
  // WithExtension only drops the dot, so the search looks for a file called "sample", which no
  // folder holds.
  EXPECT_EQ(LoadLibraryA("sample."), nullptr) << "a trailing dot means no extension";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(LibraryTest, LoadsAreCountedUntilTheLastFree) {
  HMODULE first = LoadLibraryA("C:\\WINNT\\System32\\SAMPLE.DLL");
  // This load opens a descriptor of its own, but the loader recognises the same file and ModuleOf
  // gives the same address, so the one table entry now counts 2 references. The first free brings
  // it to 1 and the export is still found; the second removes the entry, after which the handle is
  // refused by the table lookup.
  HMODULE second = LoadLibraryA("SAMPLE.DLL");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_NE(GetProcAddress(first, "DllUnregisterServer"), nullptr);
  EXPECT_TRUE(FreeLibrary(first));
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetProcAddress(first, "DllUnregisterServer"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(LibraryTest, LoadedLibraryIsInUseUntilFreed) {
  const char* path = "C:\\WINNT\\System32\\SAMPLE.DLL";
  HMODULE module = LoadLibraryA(path);
  ASSERT_NE(module, nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteFileA(path));
  // Kept at once, before another call can change the last error. The image mark makes this access
  // denied; an ordinary open that does not share deletion would give a sharing violation.
  DWORD error = GetLastError();
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(FreeLibrary(module));
  // FreeLibrary closes the descriptor, and with it the marks, only once the loader no longer has
  // the library mapped, so this also depends on the sample being one that can be unloaded.
  EXPECT_TRUE(DeleteFileA(path)) << GetLastError();
  EXPECT_FALSE(machine_.Exists(path));
}

TEST_F(LibraryTest, MissingExportsAreNotFound) {
  HMODULE module = LoadLibraryA("C:\\WINNT\\System32\\SAMPLE.DLL");
  ASSERT_NE(module, nullptr);
  // "malloc" lies in a library the sample depends on, not in the sample itself.
  for (const char* name : {"DllRegisterServer", "malloc", "SetLastError"}) {
    // dlsym searches the library's dependencies too, so a symbol may well be found; GetProcAddress
    // then refuses it because the object it lies in has another base address than the module.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << name;
  }
  SetLastError(0xdeadbeef);
  // The name here is the number 1 in pointer form, which must be turned away before dlsym would
  // read it as a string.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  FreeLibrary(module);
}

TEST_F(LibraryTest, FilesThatAreNoLibrary) {
  machine_.Write("C:\\TEXT.DLL", "MZ this is no library at all");
  // A host link to the real library outside the machine is never followed.
  ASSERT_EQ(symlink(SampleLibraryHostPath().c_str(), machine_.Host("C:\\LINK.DLL").c_str()), 0);
  struct Case {
    const char* name;
    DWORD error;
  } cases[] = {
      {"C:\\TEXT.DLL", ERROR_BAD_EXE_FORMAT},   {"C:\\LINK.DLL", ERROR_BAD_EXE_FORMAT},
      {"C:\\MISSING.DLL", ERROR_MOD_NOT_FOUND}, {"C:\\NO\\SUCH\\SAMPLE.DLL", ERROR_MOD_NOT_FOUND},
      {"NOSUCH.DLL", ERROR_MOD_NOT_FOUND},
  };
  // The two bad formats arise at different points: the text file gets as far as dlopen, while the
  // link is refused before it is opened, although its target would load. The missing folder starts
  // as ERROR_PATH_NOT_FOUND and is reported as a missing module.
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadLibraryA(c.name), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

// With nt off, LoadLibraryA replaces ERROR_MOD_NOT_FOUND by 1157. The missing folder takes two
// steps, from path to module to DLL not found, so all three names end with the same code.
TEST(LibraryOn95, AMissingLibraryIsADllNotFound) {
  platform::MachineOptions options;
  options.nt = false;
  TempMachine machine(options);
  for (const char* name : {"C:\\MISSING.DLL", "C:\\NO\\SUCH\\SAMPLE.DLL", "NOSUCH.DLL"}) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), 1157u) << name;  // ERROR_DLL_NOT_FOUND
  }
}

}  // namespace
