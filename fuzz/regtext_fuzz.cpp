// SPDX-License-Identifier: MIT
// Registry text import on arbitrary bytes: never crashes, writes nothing outside the machine, a
// refused text changes nothing, and whatever is accepted exports to a text that imports back to
// the same registry. The machine is made once, its registry emptied; after each input a text
// that deletes every key below the hives and every value of the hives is imported, and the
// registry must then export as empty again, so that each input starts from the empty registry.
//
// The fuzzing process is the only one on its machine: its connection keeps the registry's lock
// from one call to the next (SQLite's exclusive locking mode) instead of taking and giving it
// back in every call. Each call is still its own transaction, committed to the journal.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz/fresh_machine.h"
#include "platform/advapi32/regstore.h"
#include "platform/advapi32/regtext.h"
#include "platform/core/machine.h"
#include "windows.h"

namespace {

namespace regstore = platform::regstore;

struct Hive {
  const char* name;
  int64_t id;
};
const Hive kHives[] = {{"HKEY_LOCAL_MACHINE", regstore::kLocalMachine},
                       {"HKEY_CURRENT_USER", regstore::kCurrentUser},
                       {"HKEY_USERS", regstore::kUsers},
                       {"HKEY_CURRENT_CONFIG", regstore::kCurrentConfig}};

// The text that deletes every key below the hives and every value of the hives: "" when there
// is nothing to delete. Names come from text lines, so none holds a line feed.
std::string DeletionText() {
  std::lock_guard<std::mutex> lock(regstore::RegistryLock());
  LONG code = ERROR_SUCCESS;
  uint64_t generation = 0;
  sqlite3* db = regstore::Current(&code, &generation);
  if (db == nullptr) abort();
  regstore::Transaction tx(db);
  if (tx.Begin(false) != ERROR_SUCCESS) abort();
  std::string keys, values;
  for (const Hive& hive : kHives) {
    std::vector<regstore::Child> children;
    std::vector<regstore::Value> hiveValues;
    if (regstore::Children(db, hive.id, &children) != ERROR_SUCCESS) abort();
    if (regstore::Values(db, hive.id, &hiveValues) != ERROR_SUCCESS) abort();
    for (const regstore::Child& c : children) keys += "[-" + std::string(hive.name) + "\\" + c.name + "]\n";
    if (!hiveValues.empty()) values += "[" + std::string(hive.name) + "]\n";
    for (const regstore::Value& v : hiveValues) values += platform::QuotedRegText(v.name) + "=-\n";
  }
  if (keys.empty() && values.empty()) return "";
  return "REGEDIT4\n\n" + values + keys;
}

std::string g_empty;  // the export of the empty registry

void ClearRegistry() {
  std::string text = DeletionText();
  std::string error;
  if (!text.empty() && !platform::ImportRegText(text, &error)) {
    fprintf(stderr, "regtext_fuzz: the registry could not be emptied: %s\n", error.c_str());
    abort();
  }
  if (platform::ExportRegText("", &error) != g_empty) abort();
}

bool PrepareMachine() {
  platform::MachineOptions options;
  options.binDir = "/nonexistent";  // no command interpreter needed
  fuzzing::UseFreshMachine("regtext_fuzz", options);
  {
    std::lock_guard<std::mutex> lock(regstore::RegistryLock());
    LONG code = ERROR_SUCCESS;
    uint64_t generation = 0;
    sqlite3* db = regstore::Current(&code, &generation);
    if (db == nullptr || sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
      abort();
  }
  std::string error;
  std::string text = DeletionText();
  if (!text.empty() && !platform::ImportRegText(text, &error)) abort();
  g_empty = platform::ExportRegText("", &error);
  // The four hives and nothing in them.
  if (g_empty != "REGEDIT4\n\n[HKEY_CURRENT_CONFIG]\n\n[HKEY_CURRENT_USER]\n\n[HKEY_LOCAL_MACHINE]\n\n[HKEY_USERS]\n\n")
    abort();
  return true;
}

// Whether the text was imported (the registry then needs clearing).
bool Check(const std::string& text) {
  std::string error;
  if (!platform::ImportRegText(text, &error)) {
    // A rejected text says which line is at fault, and leaves the registry as it was.
    if (error.rfind("line ", 0) != 0 && error.find("registry") == std::string::npos) abort();
    if (platform::ExportRegText("", &error) != g_empty) abort();
    return false;
  }
  std::string exported = platform::ExportRegText("", &error);
  if (exported.empty()) {
    // Only names holding line breaks cannot be written as text; anything else is a fault.
    if (error.find("line break") == std::string::npos) abort();
    return true;
  }
  if (!platform::ImportRegText(exported, &error)) abort();
  if (platform::ExportRegText("", &error) != exported) abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = PrepareMachine();
  if (!ready) abort();
  if (Check(std::string(reinterpret_cast<const char*>(data), size))) ClearRegistry();
  return 0;
}
