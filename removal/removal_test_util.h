// SPDX-License-Identifier: MIT
// Test support for the removal passes: a loaded block on a fresh machine, registry set-up in
// REGEDIT4 text, and what the passes left behind.
#pragma once

#include <optional>
#include <string>

#include "data/block_builder_test_util.h"
#include "platform/advapi32/regtext.h"

namespace blocktest {

// A REGEDIT4 string: backslashes and quotes escaped.
inline std::string RegQuote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // The escape goes in ahead of the character, so C:\A comes out as "C:\\A".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

class RemovalTest : public ProgramTest {
 protected:
  static constexpr const char* kShared = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

  void Load(const std::vector<FileRow>& files, const std::vector<ShortcutRow>& shortcuts = {},
            const std::vector<KeyRow>& keys = {}) {
    // A failed ASSERT leaves only this helper; the calling test carries on with the failure
    // recorded.
    ASSERT_EQ(StartAndLoad(TypicalBlock(files, shortcuts, keys)), 1);
  }
  void Reg(const std::string& body) {
    std::string error;
    ASSERT_TRUE(platform::ImportRegText("REGEDIT4\n\n" + body, &error)) << error;
  }
  // Any failed open counts as absent, a refused one included, so false alone does not prove that
  // the key is gone.
  bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    LONG status = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS) RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }
  std::optional<uint32_t> SharedCount(const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SHARED_DLLS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    // Starting from zero lets a shorter value read correctly: the bytes 03,00 give 3. Data longer
    // than four bytes fails the query and returns nullopt, just as a missing value does.
    uint32_t value = 0;
    DWORD size = sizeof value;
    LONG status = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
  }
  // Opening with trunc empties the file, so each round of a looping test counts only its own
  // dialogs.
  void ResetTranscript() { std::ofstream(transcript_, std::ios::trunc); }
  // No separator is added, so kInstall must end in a backslash.
  std::string In(const std::string& name) { return std::string(kInstall) + name; }
};

}  // namespace blocktest
