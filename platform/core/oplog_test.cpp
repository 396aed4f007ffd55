// SPDX-License-Identifier: MIT
// The machine's log: each line is the JSON object the library would write for the same fields,
// in the same order, whatever the path or value holds.
#include "platform/core/oplog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/process.h"
#include "platform/testing/testing.h"

namespace platform {
namespace {

TEST(OperationLog, LinesAreTheLibrarysJsonForEveryKindOfText) {
  testing::TempMachine machine;
  SetModulePath("C:\\LOGTEST.EXE");
  const std::vector<std::string> texts = {
      "C:\\Plain\\FILE.TXT", "C:\\Quote\"And\\Back", std::string("C:\\Ctl\x01\x1f\t\n\r\b\f\x7f"),
      "C:\\caf\xE9",  // 1252: becomes UTF-8
      "C:\\bad\x81",  // unassigned in 1252: U+FFFD
  };
  // Each text as a move's two paths, as the one path of an operation (the line a deletion
  // writes, alternating with another operation), and in a key's line.
  for (const std::string& t : texts) {
    LogFileOperation("file", "delete", t.c_str(), 5, t.c_str());
    LogFileOperation("file", t == texts[0] ? "delete" : "clear read-only", t.c_str(), 0, nullptr, t == texts[0]);
    LogKeyOperation("set value", "HKEY_LOCAL_MACHINE\\" + t, 0, t.c_str(), &t);
  }
  FlushOperationLog();
  std::ifstream log(OperationLogPath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), texts.size() * 3);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(lines[i], nullptr, false);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), lines[i]);
    const std::string& t = texts[i / 3];
    if (i % 3 == 0) {
      EXPECT_EQ(j["kind"], "file");
      EXPECT_EQ(j["op"], "delete");
      EXPECT_EQ(j["to"], j["path"]);
      EXPECT_EQ(j["error"], 5);
    } else if (i % 3 == 1) {
      const nlohmann::ordered_json& move = nlohmann::ordered_json::parse(lines[i - 1]);
      EXPECT_EQ(j["kind"], "file");
      EXPECT_EQ(j["op"], t == texts[0] ? "delete" : "clear read-only");
      EXPECT_EQ(j["path"], move["path"]);
      EXPECT_FALSE(j.contains("to"));
      EXPECT_EQ(j["error"], 0);
    } else {
      EXPECT_EQ(j["kind"], "key");
      EXPECT_EQ(j["path"], "HKEY_LOCAL_MACHINE\\" + j["value"].get<std::string>());
      EXPECT_EQ(j["data"], j["value"]);
    }
    EXPECT_EQ(j["process"], getpid());
    if (t == texts[1]) {
      EXPECT_EQ(j["value"].is_null() ? j["path"] : j["value"], "C:\\Quote\"And\\Back");
    }
    if (t == texts[3]) {
      EXPECT_NE(lines[i].find("caf\xC3\xA9"), std::string::npos);
    }
    if (t == texts[4]) {
      EXPECT_NE(lines[i].find("bad\xEF\xBF\xBD"), std::string::npos);
    }
  }
  SetModulePath("");
}

// Texts as JSON strings, and transcript lines with their process: what the library writes, for
// UTF-8 of every length, every kind of byte that is no UTF-8, and control bytes beside both.
TEST(OperationLog, JsonStringsAndTranscriptLinesAreTheLibrarysJson) {
  const std::vector<std::string> texts = {
      "",
      "plain \"quoted\" back\\slash",
      "ctl\x01\x1f\t\n\r\b\f\x7f",
      std::string("nul\0in", 6),
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF\n\xC2\x80",
      "\xC0\xAF",          // overlong
      "\xE0\x80\xAF",      // overlong of three bytes
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF5\x80\x80\x80",
      "cut \xE2\x82",  // cut short at the end
      "cut \xE2\x82 between",
      "\x80 lone continuation",
      "\xFF\xFE",
      "\xC3\xA9\xC3",  // good, then cut
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    std::string written;
    AppendJsonString(&written, t);
    EXPECT_EQ(written, nlohmann::ordered_json(t).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  testing::TempMachine machine;
  SetModulePath("C:\\BOXTEST.EXE");
  std::vector<std::string> objects = {"{}"};
  for (const std::string& t : texts) {
    nlohmann::ordered_json o;
    o["kind"] = "messagebox";
    o["text"] = t;
    o["style"] = 0x40u;
    o["by"] = nullptr;
    o["buttons"] = nlohmann::ordered_json::array({t, "OK"});
    objects.push_back(o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  objects.push_back(R"({"kind":"x","process":1})");  // a process of its own is replaced
  for (const std::string& o : objects) LogTranscriptLine(o);
  std::ifstream log(OperationLogPath());
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), objects.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(objects[i]);
    expected["process"] = getpid();
    EXPECT_EQ(lines[i], expected.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  SetModulePath("");
}

}  // namespace
}  // namespace platform
