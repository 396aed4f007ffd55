// SPDX-License-Identifier: MIT
// What the roads on Wine compare (wine_road_test.cpp, nsis_road_test.cpp): the lines of a prefix's
// snapshots (scripts/wine-snapshot.sh) and what each has that the other has not, without the keys
// Wine rewrites on its own; and the boxes of an ANSWER.EXE transcript as far as both screens, Wine's
// and a machine's, can tell them; the machine a Windows executable is built for.
#pragma once

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e.h"

namespace wine_road {

inline std::set<std::string> Lines(const std::string& path) {
  std::set<std::string> lines;
  for (const std::string& l : platform::testing::ReadLines(path)) lines.insert(l);
  return lines;
}

// Keys Wine itself rewrites whenever its display driver starts (device classes and the devices
// found), which no program of a road touches.
inline bool WineOwn(const std::string& line) {
  for (const char* key : {"[HKEY_LOCAL_MACHINE\\System\\\\CurrentControlSet\\\\Control\\\\Class\\\\",
                          "[HKEY_LOCAL_MACHINE\\System\\\\CurrentControlSet\\\\Enum\\\\"})
    if (line.rfind(key, 0) == 0) return true;
  return false;
}

// "+ line" and "- line" for what only one snapshot has.
inline std::vector<std::string> Diff(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::vector<std::string> diff;
  for (const std::string& l : before)
    if (!after.count(l) && !WineOwn(l)) diff.push_back("- " + l);
  for (const std::string& l : after)
    if (!before.count(l) && !WineOwn(l)) diff.push_back("+ " + l);
  return diff;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Every "from" in a text replaced with "to".
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What both screens can tell of a box: its kind, owner, texts and buttons, and the answer. On a
// 64-bit Windows a 32-bit program's Program Files is "Program Files (x86)", where a machine (NT)
// has the one "Program Files": the texts are read with the machine's name for it.
inline std::vector<nlohmann::json> Comparable(const std::vector<std::string>& transcript, bool wow64 = false) {
  using nlohmann::json;
  std::vector<json> boxes;
  for (const std::string& line : transcript) {
    json j = json::parse(wow64 ? Replaced(line, "C:\\\\Program Files (x86)\\\\", "C:\\\\Program Files\\\\") : line);
    json c;
    c["kind"] = j["kind"];
    if (j["kind"] == "broadcast") {
      c["message"] = j["message"];
    } else if (j["kind"] == "messagebox") {
      for (const char* k : {"owner", "caption", "text", "buttons", "answer"}) c[k] = j[k];
    } else {
      for (const char* k : {"owner", "title", "items", "answer"}) c[k] = j[k];
    }
    boxes.push_back(c);
  }
  return boxes;
}

// The machine a Windows executable is built for, from its PE header (0x14C x86, 0x8664 x86-64),
// or 0 when the file is no PE file.
inline unsigned PeMachine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  auto at = [&](std::streamoff offset, int bytes) {
    unsigned char b[4] = {};
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(b), bytes);
    return in ? static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24) : 0u;
  };
  std::uint32_t pe = at(0x3C, 4);
  return at(0, 2) == 0x5A4D && at(pe, 4) == 0x4550 ? at(pe + 4, 2) : 0;
}

}  // namespace wine_road
