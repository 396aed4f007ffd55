// SPDX-License-Identifier: MIT
// The Win32 registry functions (ANSI) over the machine's registry.db: the handle table, access
// checks per handle, protected keys, the platform difference of RegDeleteKeyA (the 95 family
// deletes a whole tree; NT refuses a key that still has subkeys), and the keys the system keeps
// in memory (HKEY_PERFORMANCE_DATA on NT, HKEY_DYN_DATA on 95), which programs read but never
// write. Each call is atomic and committed before it returns: other processes of the machine
// see a change whole or not at all, and a call that reported success stays; it reaches the disk
// lazily, and RegFlushKey forces it there (regstore.h).
#include <cstring>
#include <map>
#include <optional>

#include "platform/advapi32/regstore.h"
#include "platform/core/machine.h"
#include "platform/core/oplog.h"
#include "windows.h"

namespace platform {
namespace {

using namespace regstore;

constexpr REGSAM kWow64Flags = 0x0100 | 0x0200;  // KEY_WOW64_64KEY, KEY_WOW64_32KEY: one view here
constexpr REGSAM kMaximumAllowed = 0x02000000;

struct OpenKey {
  int64_t id;
  REGSAM access;
  uint64_t generation;
};

// Handle values are never reused, so a closed handle stays invalid.
std::map<uintptr_t, OpenKey> g_handles;
uintptr_t g_nextHandle = 0x10000;

// The predefined root a handle value stands for, whether its 32-bit value arrived sign- or
// zero-extended; 0 when it is none of the hives this registry holds.
DWORD PredefinedRoot(HKEY key) {
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  uint64_t high = static_cast<uint64_t>(v) >> 32;
  if (high != 0 && high != 0xffffffffu) return 0;
  DWORD low = static_cast<DWORD>(v & 0xffffffffu);
  switch (low) {
    case 0x80000000:
    case 0x80000001:
    case 0x80000002:
    case 0x80000003:
    case 0x80000005: return low;
    default: return 0;
  }
}

// The keys the system keeps in memory and no program writes, none of them in registry.db:
// HKEY_PERFORMANCE_DATA on NT, whose data is gathered when a value is asked for and which holds
// no stored keys, and HKEY_DYN_DATA on 95 with its two dynamic keys, the configuration manager's
// and the performance statistics'. The machine has no devices or counters to report, so none of
// them holds a value. The root of the other platform is no predefined key there.
struct SystemKey {
  const char* name;
  int parent;  // the index of the parent key; -1 for a root
};
constexpr int kPerformanceData = 0;
constexpr int kDynData = 1;
constexpr SystemKey kSystemKeys[] = {
    {"HKEY_PERFORMANCE_DATA", -1},
    {"HKEY_DYN_DATA", -1},
    {"Config Manager", kDynData},
    {"PerfStats", kDynData},
};
constexpr int kSystemKeyCount = static_cast<int>(sizeof kSystemKeys / sizeof kSystemKeys[0]);

// Handles of system keys below a root, and the machine they were opened on.
struct SystemHandle {
  int key;
  const MachineConfig* machine;
};
std::map<uintptr_t, SystemHandle> g_systemHandles;

bool MachineIsNt() {
  const MachineConfig* machine = CurrentMachine();
  return machine == nullptr || machine->nt;
}

// The system key a handle names, -1 when it names none. Callers hold RegistryLock().
int SystemKeyOf(HKEY key) {
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  uint64_t high = static_cast<uint64_t>(v) >> 32;
  if (high == 0 || high == 0xffffffffu) {
    DWORD low = static_cast<DWORD>(v & 0xffffffffu);
    if (low == 0x80000004) return MachineIsNt() ? kPerformanceData : -1;
    if (low == 0x80000006) return MachineIsNt() ? -1 : kDynData;
  }
  auto it = g_systemHandles.find(v);
  if (it == g_systemHandles.end() || it->second.machine != CurrentMachine()) return -1;
  return it->second.key;
}

bool IsSystemRoot(HKEY key) {
  int system = SystemKeyOf(key);
  return system >= 0 && kSystemKeys[system].parent < 0;
}

// Follows `path` from system key `from`: *found is -1 when a component is missing.
void WalkSystemKeys(int from, std::string_view path, int* found) {
  int at = from;
  for (const std::string& part : SplitPath(path)) {
    int next = -1;
    for (int i = 0; i < kSystemKeyCount && next < 0; ++i)
      if (kSystemKeys[i].parent == at && Fold(kSystemKeys[i].name) == Fold(part)) next = i;
    if (next < 0) {
      *found = -1;
      return;
    }
    at = next;
  }
  *found = at;
}

// The index-th subkey of system key `parent`, -1 past the end.
int NthSystemChild(int parent, DWORD index) {
  for (int i = 0; i < kSystemKeyCount; ++i)
    if (kSystemKeys[i].parent == parent && index-- == 0) return i;
  return -1;
}

HKEY NewSystemHandle(int system) {
  uintptr_t value = g_nextHandle;
  g_nextHandle += 4;
  g_systemHandles[value] = {system, CurrentMachine()};
  return reinterpret_cast<HKEY>(value);
}

// The system key a handle names, -1 for none (takes RegistryLock()).
int HeldSystemKey(HKEY key) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  return SystemKeyOf(key);
}
bool HoldsSystemKey(HKEY key) { return HeldSystemKey(key) >= 0; }

// What a call that writes answers for system key `system`. HKEY_PERFORMANCE_DATA is a handle
// only for reading: the functions that write take the predefined keys of stored hives, and it
// is none of them, so they answer ERROR_INVALID_HANDLE. HKEY_DYN_DATA's keys are handles of
// keys the system owns, which it does not let programs change: ERROR_ACCESS_DENIED.
LONG RefusedWrite(int system) { return system == kPerformanceData ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED; }

// Generic rights mapped onto key rights; the WOW64 view flags carry no rights.
REGSAM NormalizeAccess(REGSAM access, bool isProtected) {
  REGSAM out = access & ~kWow64Flags;
  if (out & GENERIC_READ) out = (out & ~GENERIC_READ) | KEY_READ;
  if (out & GENERIC_WRITE) out = (out & ~GENERIC_WRITE) | KEY_WRITE;
  if (out & GENERIC_EXECUTE) out = (out & ~GENERIC_EXECUTE) | KEY_EXECUTE;
  if (out & GENERIC_ALL) out = (out & ~GENERIC_ALL) | KEY_ALL_ACCESS;
  if (out & kMaximumAllowed) out = (out & ~kMaximumAllowed) | (isProtected ? KEY_READ : KEY_ALL_ACCESS);
  return out;
}

// A protected key grants nothing beyond reading.
bool Allowed(REGSAM access, bool isProtected) { return !isProtected || (access & ~static_cast<REGSAM>(KEY_READ)) == 0; }

// Key security is NT's: on Windows 95 every key grants everything to every handle, so neither
// the rights a handle was opened with nor a protected key's access list refuse anything.
bool HasKeySecurity() {
  const MachineConfig* machine = CurrentMachine();
  return machine == nullptr || machine->nt;
}

// A handle this process was given (or a predefined root), whether or not its key still exists.
bool KnownHandle(HKEY key) {
  return PredefinedRoot(key) != 0 || g_handles.count(reinterpret_cast<uintptr_t>(key)) != 0;
}

// One registry call: holds the registry lock, the machine's connection and a transaction.
class Call {
 public:
  Call() : lock_(RegistryLock()) {}
  LONG Begin(bool write) {
    LONG code = ERROR_SUCCESS;
    db_ = Current(&code, &generation_);
    if (db_ == nullptr) return code;
    tx_.emplace(db_);
    return tx_->Begin(write);
  }
  LONG Commit() { return tx_->Commit(); }
  sqlite3* db() const { return db_; }

  // The key a handle names, with the rights it was opened with. A handle's key must still exist
  // (ERROR_KEY_DELETED), unless `looked` is given: the caller then learns, from a lookup of its
  // own, whether the key is there, and *looked tells whether that is owed (a predefined root
  // always exists).
  LONG Resolve(HKEY key, int64_t* id, REGSAM* access, bool* looked = nullptr) {
    if (looked) *looked = false;
    switch (PredefinedRoot(key)) {
      case 0x80000000: {
        *access = KEY_ALL_ACCESS;
        LONG rc = Walk(db_, kLocalMachine, kClassesPath, id);
        return rc;
      }
      case 0x80000001:
        *id = kCurrentUser;
        *access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
      case 0x80000002:
        *id = kLocalMachine;
        *access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
      case 0x80000003:
        *id = kUsers;
        *access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
      case 0x80000005:
        *id = kCurrentConfig;
        *access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
      default: break;
    }
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == g_handles.end() || it->second.generation != generation_) return ERROR_INVALID_HANDLE;
    if (looked) {
      *looked = true;
    } else {
      bool exists = false;
      if (LONG rc = KeyExists(db_, it->second.id, &exists)) return rc;
      if (!exists) return ERROR_KEY_DELETED;
    }
    *id = it->second.id;
    *access = it->second.access;
    return ERROR_SUCCESS;
  }

  HKEY NewHandle(int64_t id, REGSAM access) {
    uintptr_t value = g_nextHandle;
    g_nextHandle += 4;
    g_handles[value] = {id, access, generation_};
    return reinterpret_cast<HKEY>(value);
  }

  // Starts the call on the key a handle names: ERROR_INVALID_HANDLE for a handle never given
  // out (or already closed), else what Begin and Resolve answer. `access`, when given, gets the
  // handle's rights; `looked` is Resolve's.
  LONG Open(HKEY key, bool write, int64_t* id, REGSAM* access = nullptr, bool* looked = nullptr) {
    if (!KnownHandle(key)) return ERROR_INVALID_HANDLE;
    if (LONG rc = Begin(write)) return rc;
    REGSAM unused = 0;
    return Resolve(key, id, access ? access : &unused, looked);
  }

  // WalkFacts from the key a handle names (Open with `looked`): a path that is not found below a
  // handle whose own key is gone answers ERROR_KEY_DELETED, as the handle's key is looked at first.
  LONG WalkFrom(int64_t from, bool looked, std::string_view path, KeyFacts* facts) {
    LONG rc = WalkFacts(db_, from, path, facts);
    if (rc == ERROR_FILE_NOT_FOUND && looked) {
      bool exists = false;
      if (LONG found = KeyExists(db_, from, &exists)) return found;
      if (!exists) return ERROR_KEY_DELETED;
    }
    return rc;
  }

  // Open, for a call that needs `right` on the handle: ERROR_ACCESS_DENIED when it lacks it.
  LONG OpenWith(HKEY key, bool write, REGSAM right, int64_t* id) {
    REGSAM have = 0;
    if (LONG rc = Open(key, write, id, &have)) return rc;
    return (have & right) || !HasKeySecurity() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  }

  // Ends an open or a create of key `id`: the rights asked for, generic ones mapped, must be
  // ones the key grants (a protected key grants only reading); then commits and hands out a
  // new handle with those rights.
  LONG Grant(int64_t id, REGSAM access, PHKEY result) {
    bool isProtected = false;
    if (HasKeySecurity())
      if (LONG rc = IsProtected(db_, id, &isProtected)) return rc;
    return Grant(id, isProtected, access, result);
  }
  // Grant, for a key whose protection is known.
  LONG Grant(int64_t id, bool isProtected, REGSAM access, PHKEY result) {
    isProtected = isProtected && HasKeySecurity();
    REGSAM want = NormalizeAccess(access, isProtected);
    if (!Allowed(want, isProtected)) return ERROR_ACCESS_DENIED;
    if (LONG rc = Commit()) return rc;
    *result = NewHandle(id, want);
    return ERROR_SUCCESS;
  }

 private:
  std::lock_guard<std::mutex> lock_;
  sqlite3* db_ = nullptr;
  uint64_t generation_ = 0;
  std::optional<Transaction> tx_;
};

}  // namespace
}  // namespace platform

using namespace platform;
using namespace platform::regstore;

static LONG RegOpenKeyExNow(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (subKey != nullptr && subKey[0] == '\\') return ERROR_BAD_PATHNAME;  // a subkey path is relative
  {
    std::lock_guard<std::mutex> lock(RegistryLock());
    int system = SystemKeyOf(key);
    if (system >= 0) {
      std::string_view path = subKey ? subKey : "";
      if (path.empty() && kSystemKeys[system].parent < 0) {
        *result = key;
        return ERROR_SUCCESS;
      }
      int found = -1;
      WalkSystemKeys(system, path, &found);
      if (found < 0) return ERROR_FILE_NOT_FOUND;
      *result = NewSystemHandle(found);
      return ERROR_SUCCESS;
    }
  }
  Call call;
  int64_t from = 0;
  bool looked = false;
  if (LONG rc = call.Open(key, false, &from, nullptr, &looked)) return rc;
  std::string_view path = subKey ? subKey : "";
  if (path.empty() && PredefinedRoot(key) != 0) {
    *result = key;
    return ERROR_SUCCESS;
  }
  KeyFacts facts;
  if (LONG rc = call.WalkFrom(from, looked, path, &facts)) return rc;
  return call.Grant(facts.id, facts.isProtected, access, result);
}

static LONG RegCreateKeyExNow(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                              LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
  if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (subKey[0] == '\\') return ERROR_BAD_PATHNAME;
  {
    // A dynamic key opens as it is; nothing new is made below one.
    std::lock_guard<std::mutex> lock(RegistryLock());
    int system = SystemKeyOf(key);
    if (system == kPerformanceData) return RefusedWrite(system);
    if (system >= 0) {
      int found = -1;
      WalkSystemKeys(system, subKey, &found);
      if (found < 0) return RefusedWrite(system);
      *result = NewSystemHandle(found);
      if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
      return ERROR_SUCCESS;
    }
  }
  Call call;
  int64_t at = 0;
  REGSAM have = 0;
  if (LONG rc = call.Open(key, true, &at, &have)) return rc;
  bool created = false;
  bool first = true;
  for (const std::string& part : SplitPath(subKey)) {
    int64_t child = 0;
    if (LONG rc = FindChild(call.db(), at, part, &child)) return rc;
    if (child == 0) {
      // Making a subkey takes KEY_CREATE_SUB_KEY on the handle's key, and a protected key
      // grants it to nobody.
      if (HasKeySecurity()) {
        bool parentProtected = false;
        if (LONG rc = IsProtected(call.db(), at, &parentProtected)) return rc;
        if (parentProtected || (first && !(have & KEY_CREATE_SUB_KEY))) return ERROR_ACCESS_DENIED;
      }
      if (LONG rc = AddChild(call.db(), at, part, &child)) return rc;
      created = true;
    } else {
      created = false;
    }
    first = false;
    at = child;
  }
  if (LONG rc = call.Grant(at, access, result)) return rc;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                        LPDWORD size) {
  if (reserved != nullptr || (data != nullptr && size == nullptr)) return ERROR_INVALID_PARAMETER;
  if (HoldsSystemKey(key)) return ERROR_FILE_NOT_FOUND;  // no counters, no device data
  Call call;
  int64_t id = 0;
  if (LONG rc = call.OpenWith(key, false, KEY_QUERY_VALUE, &id)) return rc;
  bool found = false;
  Value value;
  if (LONG rc = GetValue(call.db(), id, name ? name : "", &found, &value)) return rc;
  if (!found) return ERROR_FILE_NOT_FOUND;
  if (type) *type = value.type;
  DWORD needed = static_cast<DWORD>(value.data.size());
  if (size == nullptr) return ERROR_SUCCESS;
  if (data != nullptr) {
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, value.data.data(), needed);
  }
  *size = needed;
  return ERROR_SUCCESS;
}

static LONG RegSetValueExNow(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
  if (data == nullptr && size != 0) return ERROR_NOACCESS;
  if (int system = HeldSystemKey(key); system >= 0) return RefusedWrite(system);
  Call call;
  int64_t id = 0;
  if (LONG rc = call.OpenWith(key, true, KEY_SET_VALUE, &id)) return rc;
  std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  if (LONG rc = SetValue(call.db(), id, name ? name : "", type, bytes)) return rc;
  return call.Commit();
}

static LONG RegDeleteValueNow(HKEY key, LPCSTR name) {
  if (int system = HeldSystemKey(key); system >= 0)
    return system == kPerformanceData ? RefusedWrite(system) : ERROR_FILE_NOT_FOUND;  // it holds no value
  Call call;
  int64_t id = 0;
  if (LONG rc = call.OpenWith(key, true, KEY_SET_VALUE, &id)) return rc;
  bool found = false;
  if (LONG rc = DeleteValue(call.db(), id, name ? name : "", &found)) return rc;
  if (!found) return ERROR_FILE_NOT_FOUND;
  return call.Commit();
}

static LONG RegDeleteKeyNow(HKEY key, LPCSTR subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  {
    // A dynamic key that exists is refused, as a hive is; one that does not is not found.
    std::lock_guard<std::mutex> lock(RegistryLock());
    int system = SystemKeyOf(key);
    if (system == kPerformanceData) return RefusedWrite(system);
    if (system >= 0) {
      int found = -1;
      WalkSystemKeys(system, subKey, &found);
      return found < 0 ? ERROR_FILE_NOT_FOUND : RefusedWrite(system);
    }
  }
  Call call;
  int64_t from = 0;
  bool looked = false;
  if (LONG rc = call.Open(key, true, &from, nullptr, &looked)) return rc;
  KeyFacts facts;
  if (LONG rc = call.WalkFrom(from, looked, subKey, &facts)) return rc;
  // A hive, or the key behind HKEY_CLASSES_ROOT, is never deleted.
  if (facts.id == from && PredefinedRoot(key) != 0) return ERROR_ACCESS_DENIED;
  const MachineConfig* machine = CurrentMachine();
  bool nt = machine == nullptr || machine->nt;
  if (nt && (facts.isProtected || facts.hasSubkeys)) return ERROR_ACCESS_DENIED;
  if (LONG rc = nt ? DeleteLeaf(call.db(), facts.id) : DeleteTree(call.db(), facts.id)) return rc;
  return call.Commit();
}

extern "C" LONG WINAPI RegCloseKey(HKEY key) {
  platform::ForgetKeyHandle(key);
  if (PredefinedRoot(key) != 0) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(RegistryLock());
  if (IsSystemRoot(key)) return ERROR_SUCCESS;
  if (g_systemHandles.erase(reinterpret_cast<uintptr_t>(key))) return ERROR_SUCCESS;
  return g_handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Everything written to the registry so far goes onto the disk, whatever key the handle names.
extern "C" LONG WINAPI RegFlushKey(HKEY key) {
  if (HoldsSystemKey(key)) return ERROR_SUCCESS;  // nothing of it is stored
  Call call;
  int64_t id = 0;
  if (LONG rc = call.Open(key, false, &id)) return rc;
  if (LONG rc = call.Commit()) return rc;
  return Flush(call.db());
}

extern "C" LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                                     LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (name == nullptr || nameSize == nullptr || reserved != nullptr || (data != nullptr && dataSize == nullptr))
    return ERROR_INVALID_PARAMETER;
  if (HoldsSystemKey(key)) return ERROR_NO_MORE_ITEMS;
  Call call;
  int64_t id = 0;
  if (LONG rc = call.OpenWith(key, false, KEY_QUERY_VALUE, &id)) return rc;
  bool found = false;
  Value value;
  if (LONG rc = NthValue(call.db(), id, index, &found, &value)) return rc;
  if (!found) return ERROR_NO_MORE_ITEMS;
  if (value.name.size() >= *nameSize) return ERROR_MORE_DATA;
  DWORD needed = static_cast<DWORD>(value.data.size());
  if (data != nullptr && *dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, value.name.c_str(), value.name.size() + 1);
  *nameSize = static_cast<DWORD>(value.name.size());
  if (type) *type = value.type;
  if (data != nullptr && needed) std::memcpy(data, value.data.data(), needed);
  if (dataSize) *dataSize = needed;
  return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                                     LPSTR keyClass, LPDWORD classSize, PFILETIME lastWrite) {
  if (name == nullptr || nameSize == nullptr || reserved != nullptr) return ERROR_INVALID_PARAMETER;
  bool found = false;
  std::string child;
  int system = -1;
  {
    std::lock_guard<std::mutex> lock(RegistryLock());
    system = SystemKeyOf(key);
    if (system >= 0) {
      int nth = NthSystemChild(system, index);
      found = nth >= 0;
      if (found) child = kSystemKeys[nth].name;
    }
  }
  if (system < 0) {
    Call call;
    int64_t id = 0;
    REGSAM have = 0;
    bool looked = false;
    if (LONG rc = call.Open(key, false, &id, &have, &looked)) return rc;
    bool exists = true;
    if (LONG rc = NthChild(call.db(), id, index, &exists, &found, &child)) return rc;
    if (!exists) return ERROR_KEY_DELETED;
    if (!(have & KEY_ENUMERATE_SUB_KEYS) && HasKeySecurity()) return ERROR_ACCESS_DENIED;
  }
  if (!found) return ERROR_NO_MORE_ITEMS;
  if (child.size() >= *nameSize) return ERROR_MORE_DATA;
  std::memcpy(name, child.c_str(), child.size() + 1);
  *nameSize = static_cast<DWORD>(child.size());
  // Keys carry no class; the last-write time is not kept.
  if (keyClass && classSize && *classSize > 0) keyClass[0] = 0;
  if (classSize) *classSize = 0;
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

// What a program of the machine deletes or changes in the registry goes into the machine's log
// (oplog.h); the keys it opens are remembered by name so that the log can name them.
extern "C" LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  LONG rc = RegOpenKeyExNow(key, subKey, options, access, result);
  if (rc == ERROR_SUCCESS && *result != key) platform::NoteKeyHandle(*result, key, subKey);
  return rc;
}

extern "C" LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                                       REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                       LPDWORD disposition) {
  LONG rc = RegCreateKeyExNow(key, subKey, reserved, keyClass, options, access, security, result, disposition);
  if (rc == ERROR_SUCCESS) platform::NoteKeyHandle(*result, key, subKey);
  return rc;
}

extern "C" LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
  LONG rc = RegSetValueExNow(key, name, reserved, type, data, size);
  if (platform::OperationLogActive()) {
    std::string words;
    if (type == REG_DWORD && data != nullptr && size == 4) {
      DWORD v = 0;
      std::memcpy(&v, data, 4);
      words = std::to_string(v);
    } else if ((type == REG_SZ || type == REG_EXPAND_SZ) && data != nullptr) {
      words.assign(reinterpret_cast<const char*>(data), size);
      while (!words.empty() && words.back() == '\0') words.pop_back();
    } else {
      words = "(";
      words += std::to_string(size);
      words += " bytes)";
    }
    platform::LogKeyOperation("set value", platform::KeyHandlePath(key, nullptr), static_cast<unsigned long>(rc),
                              name ? name : "", &words);
  }
  return rc;
}

extern "C" LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
  LONG rc = RegDeleteValueNow(key, name);
  if (platform::OperationLogActive())
    platform::LogKeyOperation("delete value", platform::KeyHandlePath(key, nullptr), static_cast<unsigned long>(rc),
                              name ? name : "");
  return rc;
}

extern "C" LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  LONG rc = RegDeleteKeyNow(key, subKey);
  if (platform::OperationLogActive())
    platform::LogKeyOperation("delete", platform::KeyHandlePath(key, subKey), static_cast<unsigned long>(rc));
  return rc;
}
