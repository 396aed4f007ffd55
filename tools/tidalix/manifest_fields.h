// SPDX-License-Identifier: MIT
// What the parts of the manifest reader share (manifest.cpp reads and checks the fields,
// manifest_stream.cpp reads a faultless manifest as a stream, manifest_warnings.cpp tells what a
// manifest may mean otherwise than it says): the faults found, each at its place, and the object
// being read.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tools/tidalix/host_file.h"
#include "tools/tidalix/json_error.h"
#include "tools/tidalix/manifest.h"
#include "tools/tidalix/suggest.h"

namespace tidalix {
namespace manifest_detail {

using json = nlohmann::json;

// What is wrong with a manifest, each at the place of the field it concerns: every check runs,
// so that one run names every fault.
// Without places (a first reading that only tells whether there is any fault), each fault is
// only counted.
class Issues {
 public:
  explicit Issues(const JsonPlaces& places) : places_(&places) {}
  Issues() = default;

  // A fault of the field at `pointer` (or, when the field is not there, of the object that lacks it).
  bool Add(std::string pointer, const std::string& what) {
    if (places_ == nullptr) {
      ++counted_;
      return false;
    }
    for (;;) {
      auto it = places_->at.find(pointer);
      if (it != places_->at.end()) return Put(it->second, what);
      size_t slash = pointer.find_last_of('/');
      if (slash == std::string::npos) return Put(JsonPlace{}, what);
      pointer.erase(slash);
    }
  }
  bool Put(JsonPlace place, const std::string& what) {
    list_.push_back({place, what});
    return false;
  }
  bool empty() const { return list_.empty() && counted_ == 0; }

  // "LINE:COLUMN: message" a line, in the order of the text, each line led by `prefix`.
  std::string Text(const std::string& prefix) const {
    std::vector<std::pair<JsonPlace, std::string>> sorted = list_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.first.line != b.first.line ? a.first.line < b.first.line : a.first.column < b.first.column;
    });
    std::string text;
    for (const auto& [place, what] : sorted)
      text += (text.empty() ? "" : "\n") + prefix + std::to_string(place.line) + ":" + std::to_string(place.column) +
              ": " + what;
    return text;
  }

 private:
  const JsonPlaces* places_ = nullptr;
  size_t counted_ = 0;
  std::vector<std::pair<JsonPlace, std::string>> list_;
};

// One object of the manifest being read: its JSON, its pointer and the name its faults go by.
struct Object {
  const json& j;
  std::string pointer, where;
  Issues& issues;

  std::string At(const std::string& key) const { return pointer + JsonPointerStep(key); }

  // A string member: false (the fault noted) when it is there but no string, or holds a NUL, or
  // is required and missing.
  bool String(const char* key, std::string* out, bool required) const {
    auto it = j.find(key);
    if (it == j.end()) return !required || issues.Add(pointer, where + ": \"" + key + "\" is missing");
    if (!it->is_string()) return issues.Add(At(key), where + ": \"" + key + "\" must be a string");
    *out = it->get<std::string>();
    // Every text ends up NUL-terminated in the machine: a NUL inside would silently cut it.
    if (out->find('\0') != std::string::npos)
      return issues.Add(At(key), where + ": \"" + key + "\" holds a NUL character");
    return true;
  }
  bool Bool(const char* key, bool* out) const {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_boolean()) return issues.Add(At(key), where + ": \"" + key + "\" must be true or false");
    *out = it->get<bool>();
    return true;
  }
  void Known(std::initializer_list<const char*> allowed) const {
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool known = false;
      for (const char* a : allowed) known = known || it.key() == a;
      if (!known)
        issues.Add(At(it.key()), where + ": unknown field \"" + it.key() + "\"" +
                                     DidYouMean(it.key(), std::vector<std::string>(allowed.begin(), allowed.end())));
    }
  }
  // An array member's elements, each an object; false when the member is there but no array.
  bool Array(const char* key) const {
    auto it = j.find(key);
    if (it == j.end() || it->is_array()) return true;
    return issues.Add(At(key), where + ": \"" + key + "\" must be an array");
  }
};

// One element of the files array, checked into `m->files` when it holds no fault.
void ReadFile(Issues& issues, const json& f, size_t i, Manifest* m);

// Reads and checks the whole manifest `j`; every fault goes to `issues`, at its place.
void CheckManifest(const json& j, const JsonPlaces& places, Manifest* m, Issues& issues);

// Reads and checks the manifest as a stream, keeping no place: true when it holds no fault (no
// syntax error, no key twice, every check passed), and `m` is then read. On false, the reader
// that tells every fault at its place reads the text again.
bool StreamManifest(const std::string& text, Manifest* m);
// The same of a manifest file, read a piece at a time; false as well when it cannot be read
// to its end.
bool StreamManifest(HostFileReader* file, Manifest* m);

// What the manifest may mean otherwise than it says, as warnings.
void Warnings(const Manifest& m, Issues& warnings);

}  // namespace manifest_detail
}  // namespace tidalix
