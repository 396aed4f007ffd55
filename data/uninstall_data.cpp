// SPDX-License-Identifier: MIT
// The uninstall data loader: finds the block through DataLocator, reads its chunks from the
// running executable's own file into UninstallData, and frees it all again.
//
// Every count and length in a block comes from outside, so the loader checks each one against
// what its chunk can hold before walking it, and every text against the staging buffer, before
// anything is allocated or copied. A block that does not fit is ERR_BAD_DATA.
#include "data/uninstall_data.h"

#include <cstring>

#include "common/memory.h"
#include "common/paths.h"
#include "data/file_helpers.h"
#include "shell/globals.h"
#include "shell/messages.h"

UninstallDataBlock UninstallData;

// The installer finds this record in the executable's file by its marker and patches Offset.
// Volatile: the value is read from the loaded image at run time, never folded in by the build.
volatile DataLocatorRecord DataLocator = {{BLOCK_MARKER_CHARS}, 0};

namespace {

// Number of slots in UninstallData.RegKeys, so that a TAG_REGKEY beyond the spare slots (or
// without a TAG_REGKEYS before it) grows the array instead of writing past it.
uint32_t RegKeyCapacity = 0;

// The block's file, read through a buffer of its own: the loader's many small reads (a length,
// a count, a short text) take one read of the file per buffer-full. The program's own file does
// not change while it runs, so the buffer holds what a read of the file there would give.
struct BlockFile {
  HANDLE handle;
  uint64_t position;     // where the next read starts
  uint64_t filePointer;  // where the handle's own pointer stands
  uint64_t size;         // the file's size (0: not known), past which no read gives anything
  uint64_t bufferStart;  // the offset of buffer[0] in the file
  DWORD bufferLength;    // bytes the buffer holds
  unsigned char buffer[1024];
};

// 0 when exactly `count` bytes were read into `destination`; 1 when the read failed or fell
// short, the bytes that could be read being in `destination` as a single short read leaves them.
int ReadBytes(BlockFile* file, void* destination, DWORD count) {
  unsigned char* out = static_cast<unsigned char*>(destination);
  while (count > 0) {
    if (file->position >= file->bufferStart && file->position < file->bufferStart + file->bufferLength) {
      DWORD at = static_cast<DWORD>(file->position - file->bufferStart);
      DWORD n = file->bufferLength - at < count ? file->bufferLength - at : count;
      std::memcpy(out, file->buffer + at, n);
      out += n;
      count -= n;
      file->position += n;
      continue;
    }
    if (file->size != 0 && file->position >= file->size) return 1;  // at the end already
    if (file->filePointer != file->position) {
      SeekFile(file->handle, file->position);
      file->filePointer = file->position;
    }
    DWORD got = 0;
    if (count >= sizeof file->buffer) {
      // As much as a buffer-full or more goes straight to its place.
      BOOL ok = ReadFile(file->handle, out, count, &got, nullptr);
      file->filePointer += got;
      file->position += got;
      return ok && got == count ? 0 : 1;
    }
    BOOL ok = ReadFile(file->handle, file->buffer, sizeof file->buffer, &got, nullptr);
    file->filePointer += got;
    file->bufferStart = file->position;
    file->bufferLength = ok ? got : 0;
    if (file->bufferLength == 0) return 1;
  }
  return 0;
}

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Reads of counts and lengths inside a body are not checked: a short read leaves zeros where
// nothing arrived, and the next header read, at the position the chunk's Length gives, decides
// whether the stream is intact.
uint16_t ReadU16(BlockFile* file) {
  unsigned char bytes[2] = {0, 0};
  ReadBytes(file, bytes, 2);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t ReadU32(BlockFile* file) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  ReadBytes(file, bytes, 4);
  return Le32(bytes);
}

// True when `count` records of at least `minimum` bytes each fit a body of `length` bytes
// after its 4-byte count.
bool CountFits(uint32_t count, uint32_t minimum, uint32_t length) {
  uint64_t room = length >= 4 ? length - 4 : 0;
  return static_cast<uint64_t>(count) * minimum <= room;
}

void ReleaseMessages() {
  char** list = UninstallData.Messages.List;
  if (list == nullptr) return;
  for (int slot = 0; list[slot] != nullptr; ++slot) FreeAndClear(&list[slot]);
  FreeAndClear(&UninstallData.Messages.List);
}

template <class Record>
void ReleaseRecords(Record*** array, uint32_t count) {
  if (*array == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) FreeAndClear(&(*array)[i]);
  FreeAndClear(array);
}

void ReleaseFiles() { ReleaseRecords(&UninstallData.Files, UninstallData.FileCount); }
void ReleaseShortcuts() { ReleaseRecords(&UninstallData.Shortcuts, UninstallData.ShortcutCount); }
void ReleaseRegKeys() {
  ReleaseRecords(&UninstallData.RegKeys, UninstallData.RegKeyCount);
  RegKeyCapacity = 0;
}

// List 0 of a TAG_MESSAGES body; further lists are left for the seek past the chunk. A list
// with no texts leaves the table as it was; a list with texts replaces it.
int ReadMessageLists(BlockFile* file, uint32_t length) {
  uint16_t listCount = ReadU16(file);
  if (listCount == 0) return 0;
  uint16_t stringCount = ReadU16(file);
  if (stringCount == 0) return 0;
  // ListCount and StringCount take 4 bytes, each text at least its 2-byte length.
  if (static_cast<uint64_t>(stringCount) * 2 + 4 > length) return ERR_BAD_DATA;
  char** list = nullptr;
  if (!AllocZeroed((static_cast<size_t>(stringCount) + 1) * sizeof(char*), &list)) return ERR_NO_MEMORY;
  ReleaseMessages();
  UninstallData.Messages.List = list;
  for (uint16_t slot = 0; slot < stringCount; ++slot) {
    uint16_t textLength = ReadU16(file);
    if (!AllocZeroed(static_cast<size_t>(textLength) + 1, &list[slot])) return ERR_NO_MEMORY;
    if (textLength != 0) ReadBytes(file, list[slot], textLength);
  }
  return 0;
}

// Reads one Folder and Name pair into the staging buffer: Folder at the start, Name right behind
// Folder's NUL. ERR_BAD_DATA when the two texts with their NULs do not fit the buffer. Only the
// bytes the record takes are zeroed before their read (the rest of the buffer is never copied),
// so a short read leaves zeros there as a whole zeroed buffer would.
int ReadTwoTexts(BlockFile* file, char* staging, uint32_t* folderLength, uint32_t* nameLength) {
  *folderLength = ReadU16(file);
  if (*folderLength + 1 > STAGING_SIZE) return ERR_BAD_DATA;
  std::memset(staging, 0, *folderLength + 1);
  if (*folderLength != 0) ReadBytes(file, staging, *folderLength);
  *nameLength = ReadU16(file);
  if (*folderLength + 1 + *nameLength + 1 > STAGING_SIZE) return ERR_BAD_DATA;
  std::memset(staging + *folderLength + 1, 0, *nameLength + 1);
  if (*nameLength != 0) ReadBytes(file, staging + *folderLength + 1, *nameLength);
  return 0;
}

// One allocation holding the record and, behind it, Folder and Name with their NULs.
template <class Record>
Record* MakeTwoTextRecord(const char* staging, uint32_t folderLength, uint32_t nameLength) {
  Record* record = nullptr;
  size_t texts = static_cast<size_t>(folderLength) + 1 + nameLength + 1;
  if (!AllocZeroed(sizeof(Record) + texts, &record)) return nullptr;
  char* text = reinterpret_cast<char*>(record + 1);
  std::memcpy(text, staging, texts);
  record->Folder = text;
  record->Name = text + folderLength + 1;
  return record;
}

// The common walk of TAG_FILES and TAG_SHORTCUTS.
template <class Record>
int LoadTwoTextChunk(BlockFile* file, uint32_t length, uint32_t minimum, bool withFlags, Record*** array,
                     uint32_t* count) {
  uint32_t entries = ReadU32(file);
  if (!CountFits(entries, minimum, length)) return ERR_BAD_DATA;
  ReleaseRecords(array, *count);
  *count = entries;
  if (!AllocZeroed(static_cast<size_t>(entries) * sizeof(Record*), array)) return ERR_NO_MEMORY;
  char* staging = nullptr;
  if (!AllocZeroed(STAGING_SIZE, &staging)) {
    FreeAndClear(array);
    return ERR_NO_MEMORY;
  }
  int status = 0;
  for (uint32_t i = 0; i < entries && status == 0; ++i) {
    uint32_t folderLength = 0;
    uint32_t nameLength = 0;
    status = ReadTwoTexts(file, staging, &folderLength, &nameLength);
    if (status != 0) break;
    uint8_t flags = 0;
    if (withFlags) ReadBytes(file, &flags, 1);
    Record* record = MakeTwoTextRecord<Record>(staging, folderLength, nameLength);
    if (record == nullptr) {
      status = ERR_NO_MEMORY;
      break;
    }
    if constexpr (requires { record->Flags; }) record->Flags = flags;
    (*array)[i] = record;
  }
  FreeAndClear(&staging);
  return status;
}

int LoadFilesChunk(BlockFile* file, uint32_t length) {
  return LoadTwoTextChunk(file, length, MIN_FILE_RECORD, true, &UninstallData.Files, &UninstallData.FileCount);
}

int LoadShortcutsChunk(BlockFile* file, uint32_t length) {
  return LoadTwoTextChunk(file, length, MIN_SHORTCUT_RECORD, false, &UninstallData.Shortcuts,
                          &UninstallData.ShortcutCount);
}

// Reads `n` registry key records into the slots from `first` on.
int ReadRegKeyRecords(BlockFile* file, RegKeyEntry** first, uint32_t n) {
  char* staging = nullptr;
  if (!AllocZeroed(STAGING_SIZE, &staging)) return ERR_NO_MEMORY;
  int status = 0;
  for (uint32_t i = 0; i < n; ++i) {
    std::memset(staging, 0, STAGING_SIZE);
    uint32_t root = ReadU32(file);
    uint32_t subKeyLength = ReadU16(file);
    if (subKeyLength + 1 > STAGING_SIZE) {
      status = ERR_BAD_DATA;
      break;
    }
    if (subKeyLength != 0) ReadBytes(file, staging, subKeyLength);
    RegKeyEntry* record = nullptr;
    if (!AllocZeroed(sizeof(RegKeyEntry) + subKeyLength + 1, &record)) {
      status = ERR_NO_MEMORY;
      break;
    }
    record->Root = root;
    record->SubKey = reinterpret_cast<char*>(record + 1);
    std::memcpy(record->SubKey, staging, subKeyLength + 1);
    first[i] = record;
  }
  FreeAndClear(&staging);
  return status;
}

int LoadRegKeysChunk(BlockFile* file, uint32_t length) {
  uint32_t count = ReadU32(file);
  if (!CountFits(count, MIN_REGKEY_RECORD, length)) return ERR_BAD_DATA;
  ReleaseRegKeys();
  UninstallData.RegKeyCount = count;
  if (!AllocZeroed((static_cast<size_t>(count) + REGKEY_SPARE_SLOTS) * sizeof(RegKeyEntry*), &UninstallData.RegKeys))
    return ERR_NO_MEMORY;
  RegKeyCapacity = count + REGKEY_SPARE_SLOTS;
  if (count != 0) return ReadRegKeyRecords(file, UninstallData.RegKeys, count);
  return 0;
}

// Makes room for one more record in RegKeys: a TAG_REGKEY without TAG_REGKEYS before it, or
// one beyond the spare slots, gets a larger array with the records read so far.
int EnsureRegKeySlot() {
  if (UninstallData.RegKeys != nullptr && UninstallData.RegKeyCount < RegKeyCapacity) return 0;
  if (UninstallData.RegKeys == nullptr) UninstallData.RegKeyCount = 0;
  uint32_t capacity = UninstallData.RegKeyCount + 1 + REGKEY_SPARE_SLOTS;
  RegKeyEntry** grown = nullptr;
  if (!AllocZeroed(static_cast<size_t>(capacity) * sizeof(RegKeyEntry*), &grown)) return ERR_NO_MEMORY;
  if (UninstallData.RegKeys != nullptr)
    std::memcpy(grown, UninstallData.RegKeys, UninstallData.RegKeyCount * sizeof(RegKeyEntry*));
  FreeAndClear(&UninstallData.RegKeys);
  UninstallData.RegKeys = grown;
  RegKeyCapacity = capacity;
  return 0;
}

int LoadOneRegKey(BlockFile* file, uint32_t length) {
  if (length < MIN_REGKEY_RECORD) return ERR_BAD_DATA;
  int status = EnsureRegKeySlot();
  if (status != 0) return status;
  status = ReadRegKeyRecords(file, UninstallData.RegKeys + UninstallData.RegKeyCount, 1);
  if (status == 0) UninstallData.RegKeyCount++;
  return status;
}

// Tells the user that the block could not be read: the slot numbered by the status, with the
// executable's path for its "%s". The main window does not exist yet, so the box has no owner.
void ReportLoadFailure(int status) {
  char* buffer = nullptr;
  if (!AllocZeroed(MESSAGE_BUFFER_SIZE, &buffer)) return;
  FormatMessageText(buffer, status, ModulePath);
  ShowMessage(buffer, MB_ICONINFORMATION);
  FreeAndClear(&buffer);
}

}  // namespace

int LoadUninstallData() {
  uint32_t offset = DataLocator.Offset;
  if (offset == 0) return 0;
  if (GetModuleFileNameA(AppInstance, ModulePath, PATH_BUFFER_SIZE) == 0) return 0;
  ModulePath[PATH_BUFFER_SIZE - 1] = '\0';  // a path cut to the buffer may come unterminated
  HANDLE handle = OpenExistingFile(ModulePath, FM_READ);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  uint64_t size = FileSize(handle);
  SeekFile(handle, offset);
  BlockFile blockFile;
  blockFile.handle = handle;
  blockFile.position = offset;
  blockFile.filePointer = offset;
  blockFile.size = size;
  blockFile.bufferStart = 0;
  blockFile.bufferLength = 0;
  BlockFile* file = &blockFile;
  int status = 0;
  for (;;) {
    unsigned char header[8];
    if (ReadBytes(file, header, sizeof header) != 0) {
      status = ERR_BAD_DATA;
      break;
    }
    uint32_t tag = Le32(header) & 0xFFFF;
    uint32_t length = Le32(header + 4);
    if (length == 0) {
      // No body: not interpreted, whatever the tag.
      if (tag == TAG_END) break;
      continue;
    }
    uint64_t next = file->position + length;
    if (next > size) {
      // The body reaches past the end of the file; the next header could never be read.
      status = ERR_BAD_DATA;
      break;
    }
    switch (tag) {
      case TAG_MESSAGES: status = ReadMessageLists(file, length); break;
      case TAG_FILES: status = LoadFilesChunk(file, length); break;
      case TAG_SHORTCUTS: status = LoadShortcutsChunk(file, length); break;
      case TAG_REGKEYS: status = LoadRegKeysChunk(file, length); break;
      case TAG_REGKEY: status = LoadOneRegKey(file, length); break;
      default: break;  // TAG_END's body and unknown chunks are skipped by their Length.
    }
    if (status != 0) break;
    file->position = next;
    if (tag == TAG_END) break;
  }
  CloseFile(handle);
  if (status == 0) return 1;
  ReportLoadFailure(status);
  return 0;
}

void ReleaseUninstallData() {
  ReleaseRegKeys();
  ReleaseShortcuts();
  ReleaseFiles();
  ReleaseMessages();
}
