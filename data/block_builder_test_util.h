// SPDX-License-Identifier: MIT
// Test support: building uninstall data blocks byte by byte, and a machine holding an
// executable with a block attached, ready for the program's routines to run in-process.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/paths.h"
#include "data/uninstall_data.h"
#include "platform/core/hostcalls.h"
#include "platform/core/process.h"
#include "platform/testing/testing.h"
#include "platform/user32/screen.h"
#include "removal/remove_files.h"
#include "shell/globals.h"
#include "shell/shell.h"

namespace blocktest {

inline std::string U8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
inline std::string U16(uint16_t v) { return U8(v & 0xFF) + U8(v >> 8); }
inline std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
inline std::string Text(const std::string& s) { return U16(static_cast<uint16_t>(s.size())) + s; }

inline std::string Chunk(uint32_t tag, const std::string& body) {
  return U32(tag) + U32(static_cast<uint32_t>(body.size())) + body;
}
inline std::string End() { return Chunk(TAG_END, ""); }

// A TAG_MESSAGES body: list 0 with `texts`, then `extraLists` further lists of one text each.
inline std::string MessagesBody(const std::vector<std::string>& texts, int extraLists = 0) {
  std::string body = U16(static_cast<uint16_t>(1 + extraLists)) + U16(static_cast<uint16_t>(texts.size()));
  for (const auto& t : texts) body += Text(t);
  for (int i = 0; i < extraLists; ++i) body += U16(1) + Text("other list");
  return body;
}

struct FileRow {
  std::string folder;
  std::string name;
  uint8_t flags = 0;
};
inline std::string FilesBody(const std::vector<FileRow>& files) {
  std::string body = U32(static_cast<uint32_t>(files.size()));
  for (const auto& f : files) body += Text(f.folder) + Text(f.name) + U8(f.flags);
  return body;
}

struct ShortcutRow {
  std::string folder;
  std::string name;
};
inline std::string ShortcutsBody(const std::vector<ShortcutRow>& shortcuts) {
  std::string body = U32(static_cast<uint32_t>(shortcuts.size()));
  for (const auto& s : shortcuts) body += Text(s.folder) + Text(s.name);
  return body;
}

struct KeyRow {
  uint32_t root;
  std::string subKey;
};
inline std::string KeyRecord(const KeyRow& k) { return U32(k.root) + Text(k.subKey); }
inline std::string RegKeysBody(const std::vector<KeyRow>& keys) {
  std::string body = U32(static_cast<uint32_t>(keys.size()));
  for (const auto& k : keys) body += KeyRecord(k);
  return body;
}

constexpr uint32_t HKLM = 0x80000002;
constexpr uint32_t HKCU = 0x80000001;
constexpr const char* kProductKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sample";

// The eleven texts of a block, slots 0 to 10; the slots that name a path hold one "%s".
inline std::vector<std::string> TypicalTexts() {
  return {"Sample Uninstall",
          "Sample will be removed. Press OK to go on.",
          "Sample has been removed.",
          "&Yes",
          "Yes to &all",
          "&No",
          "No to a&ll",
          "Out of memory: %s",
          "The uninstall information in %s is damaged.",
          "The following file is write-protected:\n%s\nDelete it anyway?",
          "The following shared file is no longer used:\n%s\nDelete it?"};
}

// The order an installer writes: messages, an empty TAG_REGKEYS, files, shortcuts, one
// TAG_REGKEY, TAG_END.
inline std::string TypicalBlock(const std::vector<FileRow>& files, const std::vector<ShortcutRow>& shortcuts,
                                const std::vector<KeyRow>& keys,
                                const std::vector<std::string>& texts = TypicalTexts()) {
  std::string block = Chunk(TAG_MESSAGES, MessagesBody(texts)) + Chunk(TAG_REGKEYS, RegKeysBody({})) +
                      Chunk(TAG_FILES, FilesBody(files)) + Chunk(TAG_SHORTCUTS, ShortcutsBody(shortcuts));
  for (const auto& k : keys) block += Chunk(TAG_REGKEY, KeyRecord(k));
  return block + End();
}

// A fresh machine with the program's executable at kExe, the test process standing for it.
// The scripted screen answers (none by default, so no box waits) and the transcript is kept.
class ProgramTest : public ::testing::Test {
 protected:
  static constexpr const char* kInstall = "C:\\Program Files\\Sample\\";
  static constexpr const char* kExe = "C:\\Program Files\\Sample\\REMOVE.EXE";
  const std::string kImage = std::string("MZ\x90\x00 program image", 18);

  void SetUp() override {
    NewMachine({});
    Answers("");
  }
  // Replaces the machine by a fresh one holding the bare executable.
  void NewMachine(const platform::MachineOptions& options) {
    machine_.reset();
    machine_ = std::make_unique<platform::testing::TempMachine>(options);
    transcript_ = machine_->root() + "/../transcript.jsonl";
    setenv("TIDALIX_TRANSCRIPT", transcript_.c_str(), 1);
    platform::SetModulePath(kExe);
    machine_->Write(kExe, kImage);
    DataLocator.Offset = 0;
  }
  void TearDown() override {
    if (started_) Finish();
    DataLocator.Offset = 0;
    unsetenv("TIDALIX_ANSWERS");
    unsetenv("TIDALIX_TRANSCRIPT");
    machine_.reset();
  }

  platform::testing::TempMachine& M() { return *machine_; }

  // Writes the executable with `block` appended and points DataLocator at it.
  void Attach(const std::string& block) {
    machine_->Write(kExe, kImage + block);
    DataLocator.Offset = static_cast<uint32_t>(kImage.size());
  }
  // A new answer list, read from its start even when it repeats the last one.
  void Answers(const std::string& list) {
    setenv("TIDALIX_ANSWERS", list.c_str(), 1);
    platform::user32::ResetScriptedAnswers();
  }

  // StartUp as WinMain runs it, then the loader; returns what LoadUninstallData gave.
  void Start() {
    ASSERT_EQ(StartUp(GetModuleHandleA(nullptr)), 1);
    IsNT = 1;
    started_ = true;
  }
  int StartAndLoad(const std::string& block) {
    Attach(block);
    Start();
    return LoadUninstallData();
  }
  void Finish() {
    ReleaseUninstallData();
    ShutDown();
    started_ = false;
  }

  // The transcript so far, one object per box, dialog or broadcast.
  std::vector<nlohmann::json> Transcript() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(transcript_);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  std::vector<nlohmann::json> Kind(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (auto& j : Transcript())
      if (j.value("kind", "") == kind) out.push_back(j);
    return out;
  }

  std::unique_ptr<platform::testing::TempMachine> machine_;
  std::string transcript_;
  bool started_ = false;
};

}  // namespace blocktest
