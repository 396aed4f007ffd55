// SPDX-License-Identifier: MIT
// Playing the install's journal back: each change taken back as it was made, newest first.
#include "tools/tidalix/undo_journal.h"

#include "tools/tidalix/install_plan.h"

namespace tidalix {

// The bytes are put together lowest first: 02 01 00 00 gives 0x0102, or 258. The result is 0 both
// for a stored zero and for no count at all, so a caller has to look at *counted to tell them
// apart. The value's type is not looked at, only its size.
uint32_t SharedCountOf(const RegValueState& v, bool* counted) {
  uint32_t count = 0;
  *counted = v.exists && v.data.size() == 4;
  // The cast to unsigned char keeps a byte such as 0xFF from being sign-extended into the higher
  // bytes.
  for (int i = 0; *counted && i < 4; ++i) count |= uint32_t(static_cast<unsigned char>(v.data[i])) << (8 * i);
  return count;
}

// The reverse of SharedCountOf, lowest byte first: 258 becomes 02 01 00 00. The braced list keeps
// the zero bytes, where a C string would end at the first.
std::string DwordBytes(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

// Only the last two texts stored are searched, so a folder that comes back later is stored again:
// that costs room, but its entries still read back right.
uint32_t Journal::FolderText(const std::string& folder) {
  // A folder made and the files put into it alternate between two folder texts.
  for (uint32_t at : recent_) {
    // 0 marks a slot not filled yet.
    if (at == 0) continue;
    if (arena_.Holds(at, folder)) return at;
  }
  uint32_t at = arena_.Put(folder);
  // The newer text moves down before its slot is overwritten. A hit above moves nothing, so the
  // slots stand in the order of storing, not of use.
  recent_[1] = recent_[0];
  recent_[0] = at;
  return at;
}

void Journal::push_back(const JournalEntry& e) {
  // A small record has room for the kind and the path only, so every other field must still hold
  // its default. A field added to JournalEntry needs its test here, or its content is lost in
  // operator[].
  bool pathOnly = e.kind != JournalEntry::kValue && e.kind != JournalEntry::kKey && e.kind != JournalEntry::kCount &&
                  !e.existed && e.before.empty() && e.attributes == 0 && e.root == 0 && e.subkey.empty() &&
                  e.name.empty() && !e.old.exists && e.old.type == 0 && e.old.data.empty() && e.raised == 0;
  size_t cut = e.path.find_last_of('\\');
  if (!pathOnly || cut == std::string::npos) {
    // The size before the push is the index the entry is about to get.
    records_.push_back({kWhole, 0, static_cast<uint32_t>(whole_.size())});
    whole_.push_back(e);
    return;
  }
  // The backslash at the cut is stored in neither part, and operator[] puts it back: "C:\P\A.EXE"
  // is kept as "C:\P" and "A.EXE", "C:\" as "C:" and an empty name.
  uint32_t folder = FolderText(e.path.substr(0, cut));
  records_.push_back({static_cast<uint8_t>(e.kind), folder, arena_.Put(e.path.substr(cut + 1))});
}

JournalEntry Journal::operator[](size_t k) const {
  const Record& r = records_[k];
  if (r.kind == kWhole) return whole_[r.rest];
  // The fields not set here keep the defaults that push_back checked for.
  JournalEntry e{static_cast<JournalEntry::Kind>(r.kind)};
  e.path = arena_.Text(r.folder) + "\\" + arena_.Text(r.rest);
  return e;
}

namespace {

enum Outcome { kUndone, kNothingToUndo, kStuck };

// Each case words *what as if it had worked. One that fails leaves its reason in `error` and
// breaks out to the end, where the reason is added and the change counts as stuck.
Outcome UndoOne(const JournalEntry& c, std::string* what) {
  std::string error;
  switch (c.kind) {
    case JournalEntry::kFolder:
      *what = "removed folder " + c.path;
      // Only an empty folder can be removed, so one that still holds anything is reported as
      // stuck.
      if (RemoveDirectoryA(c.path.c_str())) return kUndone;
      if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND) return kNothingToUndo;
      error = ErrorText(static_cast<long>(GetLastError()));
      break;
    case JournalEntry::kFile:
      if (c.existed) {
        *what = "put back " + c.path + " as it was";
        // A file the failed step never wrote is left as it is: writing it back could fail for
        // the same reason the step did (a program runs from it), and there is nothing to undo.
        // Its attributes alone may have been changed on the way to writing it.
        MachineFile now;
        std::string content;
        if (LookUp(c.path, &now, nullptr) && now.exists && !now.isDirectory &&
            ReadHostFile(now.host, &content, nullptr) && content == c.before) {
          if (GetFileAttributesA(c.path.c_str()) == c.attributes) return kNothingToUndo;
          if (SetFileAttributesA(c.path.c_str(), c.attributes)) return kUndone;
          error = ErrorText(static_cast<long>(GetLastError()));
          break;
        }
        if (WriteMachineFile(c.path, c.before, IsExecutableName(c.path), &error) &&
            SetFileAttributesA(c.path.c_str(), c.attributes))
          return kUndone;
        if (error.empty()) error = ErrorText(static_cast<long>(GetLastError()));
      } else {
        *what = "removed " + c.path;
        DWORD attributes = GetFileAttributesA(c.path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return kNothingToUndo;  // never written
        // DeleteFileA refuses a read-only file, so that attribute goes first.
        if (attributes & FILE_ATTRIBUTE_READONLY)
          SetFileAttributesA(c.path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (DeleteFileA(c.path.c_str())) return kUndone;
        error = ErrorText(static_cast<long>(GetLastError()));
      }
      break;
    case JournalEntry::kValue:
      *what = (c.old.exists ? "put back value \"" : "removed value \"") + c.name + "\" of " + c.subkey;
      if (c.old.exists ? RegWriteValue(c.root, c.subkey, c.name, c.old.type, c.old.data, &error)
                       : RegRemoveValue(c.root, c.subkey, c.name, &error))
        return kUndone;
      break;
    case JournalEntry::kCount: {
      *what = (c.raised < 0 ? "raised the shared count of " : "lowered the shared count of ") + c.name + " again";
      // Held to the end of this case, so that the count cannot change between the read and the
      // write under another holder of the mutex.
      SharedCountLock lock;
      RegValueState now;
      bool counted = false;
      if (!RegReadValue(c.root, c.subkey, c.name, &now, &error)) break;
      // The undo works on the count as it is now, not on c.old: raised from 1 to 2 here and to 3
      // by another product since, it goes back to 2.
      uint32_t count = SharedCountOf(now, &counted);
      if (c.raised < 0) {
        // Lowered (to nothing, perhaps): it goes back up by as much.
        count = (counted ? count : 0) + static_cast<uint32_t>(-c.raised);
        if (RegWriteValue(c.root, c.subkey, c.name, REG_DWORD, DwordBytes(count), &error)) return kUndone;
        break;
      }
      if (!counted) return kNothingToUndo;
      uint32_t raised = static_cast<uint32_t>(c.raised);
      // Stops at 0, where an unsigned 1 - 2 would wrap to a huge count.
      count = count > raised ? count - raised : 0;
      // A value that was there before the install stays, even at 0.
      if (count == 0 && !c.old.exists) {
        if (RegRemoveValue(c.root, c.subkey, c.name, &error)) return kUndone;
      } else if (RegWriteValue(c.root, c.subkey, c.name, REG_DWORD, DwordBytes(count), &error)) {
        return kUndone;
      }
      break;
    }
    case JournalEntry::kKey: {
      *what = "removed key " + c.subkey;
      bool removed = false;
      if (RegRemoveEmptyKey(c.root, c.subkey, &removed, &error)) return removed ? kUndone : kNothingToUndo;
      break;
    }
    case JournalEntry::kFont:
      *what = "unloaded font " + c.path;
      RemoveFontResourceA(c.path.c_str());
      SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
      return kUndone;
    case JournalEntry::kServer: {
      *what = "unregistered server " + c.path;
      ServerOutcome outcome = CallServer(c.path, true, &error);
      // A server without DllUnregisterServer has nothing to take its registration back with.
      if (outcome == kServerDone || outcome == kServerNoEntry) return kUndone;
      break;
    }
  }
  *what += ": " + error;
  return kStuck;
}

}  // namespace

void PlayBack(const Journal& journal, std::vector<std::string>* undone, std::vector<std::string>* stuck) {
  // Newest first, so that the files put into a folder go before the folder itself. The test comes
  // before the decrement: three entries give 2, 1, 0, and an empty journal gives none. A stuck
  // change does not stop the older ones.
  for (size_t k = journal.size(); k-- > 0;) {
    std::string what;
    Outcome o = UndoOne(journal[k], &what);
    if (o == kUndone) undone->push_back(what);
    else if (o == kStuck) stuck->push_back(what);
  }
}

}  // namespace tidalix
