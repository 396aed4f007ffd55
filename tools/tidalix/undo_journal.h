// SPDX-License-Identifier: MIT
// The install's journal: every change it makes is noted here before it is made, with what it
// takes to put the machine back, and a failed install plays the journal back newest first
// (files and folders removed or put back, counts and values restored, keys removed, fonts
// unloaded, servers unregistered). The SharedDLLs counts are read and written under the mutex
// the uninstallers hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/text_arena.h"
#include "windows.h"

namespace tidalix {

// One change the install made, and what it takes to put the machine back.
struct JournalEntry {
  enum Kind { kFolder, kFile, kValue, kKey, kFont, kServer, kCount } kind;
  std::string path{};    // folder, file, font or server
  bool existed = false;  // a file that was there before ...
  std::string before{};  // ... with this content ...
  DWORD attributes = 0;  // ... and these attributes
  uint32_t root = 0;     // a value or a key
  std::string subkey{}, name{};
  RegValueState old{};  // a value as it was
  int32_t raised = 0;   // a shared count: by how much the install raised it (below 0: lowered)
};

// The journal of one install, compact: an install of a million files journals a million of
// them. A change that needs only its path (a folder made, a file written where none was, a font
// loaded, a server registered) is a small record of its name, its folder's text stored once for
// the changes in it that follow one another; any other change is kept whole.
class Journal {
 public:
  void push_back(const JournalEntry& entry);
  void pop_back() { records_.pop_back(); }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // The change `k`, made for the asking.
  JournalEntry operator[](size_t k) const;

 private:
  struct Record {
    uint8_t kind;     // JournalEntry::Kind, or kWhole
    uint32_t folder;  // offset of the folder's text in arena_ (a path-only change)
    uint32_t rest;    // offset of the name's text in arena_, or the index into whole_
  };
  static constexpr uint8_t kWhole = 0xFF;
  uint32_t FolderText(const std::string& folder);

  TextArena arena_;
  std::vector<Record> records_;
  std::vector<JournalEntry> whole_;
  uint32_t recent_[2] = {0, 0};  // the folder texts put last, newest first
};

// Holds the machine's SharedDLLs mutex while it lives (no mutex: the count goes ahead alone).
class SharedCountLock {
 public:
  SharedCountLock() : h_(CreateMutexA(nullptr, FALSE, kSharedDllsMutex)) {
    if (h_) WaitForSingleObject(h_, INFINITE);
  }
  ~SharedCountLock() {
    if (h_) {
      ReleaseMutex(h_);
      CloseHandle(h_);
    }
  }
  SharedCountLock(const SharedCountLock&) = delete;
  SharedCountLock& operator=(const SharedCountLock&) = delete;

 private:
  HANDLE h_;
};

// A SharedDLLs count as its value holds it; *counted is false when there is none (no value, or
// not four bytes).
uint32_t SharedCountOf(const RegValueState& v, bool* counted);
// A REG_DWORD's bytes.
std::string DwordBytes(uint32_t v);

// Takes the journal's changes back, newest first: what was taken back goes to `undone`, what
// could not be to `stuck`, each with its path and why; a change that turned out never made is in
// neither.
void PlayBack(const Journal& journal, std::vector<std::string>* undone, std::vector<std::string>* stuck);

}  // namespace tidalix
