// SPDX-License-Identifier: MIT
// DeleteKeyTree of a 10,000-key tree, against one SQL transaction deleting the same subtree
// straight through SQLite on the machine's registry.db.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/pairs.h"
#include "removal/registry_keys.h"

namespace {

const char kExe[] = "C:\\REMOVE.EXE";
const char kTree[] = "Software\\BenchTree";
constexpr int kChildren = 100;
constexpr int kGrandchildren = 99;  // with the children: 10,000 keys below the listed one

sqlite3* OpenRegistry() {
  sqlite3* db = nullptr;
  if (sqlite3_open((bench::MachineRoot() + "/registry.db").c_str(), &db) != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db, 15000);
  return db;
}

int64_t ListedKeyId() {
  // The listed key's row, found by name below HKEY_LOCAL_MACHINE\Software.
  sqlite3* db = OpenRegistry();
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT k.id FROM keys k JOIN keys p ON k.parent = p.id "
                     "WHERE p.parent = 1 AND p.folded = 'SOFTWARE' AND k.folded = 'BENCHTREE'",
                     -1, &s, nullptr);
  int64_t id = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return id;
}

// Builds the tree, untimed: the listed key through the registry calls, the rest as rows in one
// transaction (names in upper case, so the folded form is the name), each key with one value. Returns the ids of every
// key, deepest first.
std::vector<int64_t> BuildTree() {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTree, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegCloseKey(key);
  int64_t root = ListedKeyId();
  sqlite3* db = OpenRegistry();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insertKey = nullptr;
  sqlite3_stmt* insertValue = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO keys(parent, name, folded) VALUES (?1, ?2, ?2)", -1, &insertKey, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO vals(key, name, folded, type, data) VALUES (?1, 'V', 'V', 4, x'01000000')", -1,
                     &insertValue, nullptr);
  auto add = [&](int64_t parent, const std::string& name) {
    sqlite3_bind_int64(insertKey, 1, parent);
    sqlite3_bind_text(insertKey, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insertKey);
    sqlite3_reset(insertKey);
    int64_t id = sqlite3_last_insert_rowid(db);
    sqlite3_bind_int64(insertValue, 1, id);
    sqlite3_step(insertValue);
    sqlite3_reset(insertValue);
    return id;
  };
  std::vector<int64_t> deepestFirst;
  std::vector<int64_t> children;
  for (int c = 0; c < kChildren; ++c) {
    int64_t child = add(root, "C" + std::to_string(c));
    children.push_back(child);
    for (int g = 0; g < kGrandchildren; ++g) deepestFirst.push_back(add(child, "G" + std::to_string(g)));
  }
  deepestFirst.insert(deepestFirst.end(), children.begin(), children.end());
  deepestFirst.push_back(root);
  sqlite3_finalize(insertKey);
  sqlite3_finalize(insertValue);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return deepestFirst;
}

void BM_DeleteKeyTree(benchmark::State& state) {
  bench::UseBenchMachine(kExe);
  // The limit: one transaction deleting the subtree's values and keys, on a connection of its own
  // with the registry's journal settings.
  sqlite3* db = OpenRegistry();
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=0", nullptr, nullptr, nullptr);
  int64_t root = 0;
  bench::Side job{[] { BuildTree(); },
                  [] {
                    if (DeleteKeyTree(HKEY_LOCAL_MACHINE, kTree) != ERROR_SUCCESS) abort();
                  }};
  bench::Side limit{[&] {
                      BuildTree();
                      root = ListedKeyId();
                    },
                    [&] {
                      sqlite3_stmt* values = nullptr;
                      sqlite3_stmt* keys = nullptr;
                      const char* subtree =
                          "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
                          " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) ";
                      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                      sqlite3_prepare_v2(db, (std::string(subtree) + "DELETE FROM vals WHERE key IN sub").c_str(), -1,
                                         &values, nullptr);
                      sqlite3_prepare_v2(db, (std::string(subtree) + "DELETE FROM keys WHERE id IN sub").c_str(), -1,
                                         &keys, nullptr);
                      sqlite3_bind_int64(values, 1, root);
                      sqlite3_bind_int64(keys, 1, root);
                      if (sqlite3_step(values) != SQLITE_DONE || sqlite3_step(keys) != SQLITE_DONE) abort();
                      sqlite3_finalize(values);
                      sqlite3_finalize(keys);
                      if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) abort();
                    }};
  bench::RunPairs(state, "DeleteKeyTree of a 10,000-key tree | one SQL transaction deleting the same subtree", job,
                  limit, 10);
  sqlite3_close(db);
}

BENCHMARK(BM_DeleteKeyTree)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
