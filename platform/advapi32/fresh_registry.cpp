// SPDX-License-Identifier: MIT
// The registry of a new machine: what a fresh Windows holds that the program and the tools rely
// on — the Shell Folders values, the user's TEMP and TMP and Uninstall key, the SharedDLLs,
// Uninstall and Fonts keys, the Session Manager key and ProgramFilesDir. Written in one transaction into
// MACHINE/registry.db.
#include <string_view>

#include "platform/advapi32/regstore.h"
#include "platform/core/machine.h"

namespace platform {
namespace {

using namespace regstore;

constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The trailing space is part of the test: a name must start with these seven characters to count
// as common.
constexpr std::string_view kCommonPrefix = "Common ";

// Stores the text as REG_SZ with its closing NUL counted in the data, so the eight characters of
// C:\WINNT become nine bytes.
LONG SetString(sqlite3* db, int64_t key, std::string_view name, const std::string& text) {
  std::string data = text;
  data.push_back('\0');
  return SetValue(db, key, name, REG_SZ, data);
}

// Stops at the first call that returns a nonzero code and hands that code back. It neither begins
// nor commits anything itself, so it must run inside the caller's transaction, or a failure midway
// would leave some keys written.
LONG Fill(sqlite3* db, const MachineConfig& config, const std::vector<ShellFolder>& folders,
          const std::string& tempFolder) {
  int64_t id = 0, userFolders = 0, commonFolders = 0, version = 0;
  bool created = false;
  if (LONG rc = CreatePath(db, kCurrentUser, kShellFolders, &userFolders, &created)) return rc;
  if (LONG rc = CreatePath(db, kLocalMachine, kShellFolders, &commonFolders, &created)) return rc;
  for (const ShellFolder& f : folders) {
    std::string_view name = f.valueName;
    // A name shorter than the prefix is safe here, since substr cuts at the end: "Fonts" compares
    // unequal and goes under the current user, while "Common Desktop" goes under the local
    // machine.
    int64_t key = name.substr(0, kCommonPrefix.size()) == kCommonPrefix ? commonFolders : userFolders;
    if (LONG rc = SetString(db, key, name, f.path)) return rc;
  }
  int64_t environment = 0;
  if (LONG rc = CreatePath(db, kCurrentUser, "Environment", &environment, &created)) return rc;
  for (const char* name : {"TEMP", "TMP"})
    if (LONG rc = SetString(db, environment, name, tempFolder)) return rc;
  // The user's own list of installed programs, beside the machine's.
  if (LONG rc = CreatePath(db, kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", &id, &created))
    return rc;
  // These keys only have to exist, so the id that each call puts in `id` is overwritten by the
  // next. The Fonts key is the one whose place depends on the platform.
  const char* keys[] = {
      "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
      config.nt ? "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                : "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts",
      "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
      "Software\\Classes",
  };
  for (const char* k : keys)
    if (LONG rc = CreatePath(db, kLocalMachine, k, &id, &created)) return rc;
  // Keys below this path were made above; this call is for the id of the key itself, which the two
  // values need.
  if (LONG rc = CreatePath(db, kLocalMachine, kCurrentVersion, &version, &created)) return rc;
  if (LONG rc = SetString(db, version, "ProgramFilesDir", "C:\\Program Files")) return rc;
  return SetString(db, version, "CommonFilesDir", "C:\\Program Files\\Common Files");
}

}  // namespace

// Returns false with a message on failure; `error` may be null.
bool WriteFreshRegistry(const MachineConfig& config, const std::vector<ShellFolder>& folders,
                        const std::string& tempFolder, std::string* error) {
  std::string file = config.root + "/registry.db";
  LONG code = ERROR_SUCCESS;
  sqlite3* db = CreateFile(file, &code);
  if (db == nullptr) {
    if (error) *error = "the registry cannot be created: " + OpenProblem();
    return false;
  }
  LONG rc;
  {
    // The inner block destroys the transaction before CloseConnection takes away the connection it
    // works on.
    Transaction tx(db);
    rc = tx.Begin(true);
    // Each step runs only if the one before succeeded, so `rc` keeps the first failure and a
    // partly filled registry is not committed.
    if (rc == ERROR_SUCCESS) rc = Fill(db, config, folders, tempFolder);
    if (rc == ERROR_SUCCESS) rc = tx.Commit();
  }
  CloseConnection(db);
  if (rc != ERROR_SUCCESS) {
    if (error) *error = file + ": the registry cannot be written: " + Words(rc);
    return false;
  }
  return true;
}

}  // namespace platform
