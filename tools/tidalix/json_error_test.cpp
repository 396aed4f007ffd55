// SPDX-License-Identifier: MIT
// JSON syntax errors name their line and column and what was expected; the members of a JSON
// text are found at their keys, by the keys' decoded text.
#include "tools/tidalix/json_error.h"

#include <gtest/gtest.h>

namespace tidalix {
namespace {

TEST(JsonSyntaxError, NamesLineColumnAndWhatWasExpected) {
  struct {
    const char* text;
    const char* place;
    const char* says;
  } cases[] = {
      {"{\n  \"installFolder\": \"C:\\X\"\n}", "line 2, column 24:", "backslash is written twice"},
      {"{\n  \"product\": \"A\"\n  \"uninstallKey\": \"B\"\n}", "line 3, column 16:", "expected '}'"},
      {"{\n  \"product\": \"A\"\n  \"uninstallKey\": \"B\"\n}", "line 3, column 16:", "comma missing"},
      {"{\"product\": \"Caf\xE9\"}", "line 1, column 17:", "save it as UTF-8"},
      {"{\"a\": 1,\n \"b\": \"\xC3\xA9\xC3\"}", "line 2, column 9:", "UTF-8"} /* a cut-short character */,
      {"{\"files\": [1, 2,]}", "line 1, column 17:", "nothing after it"},
      {"{\"a\": \"\xC3\xA9\xC3\xA9\", \"b\" 1}", "line 1, column 17:", "expected ':'"} /* columns count characters */,
      {"{\"product\": \"A", "line 1, column 15:", "at the end of the file"},
      {"", "line 1, column 1:", "end of input"},
      {"{\"t\": \"two\nlines\"}", "line 1, column 11:", "written \\n"},
      // A number too large for the reader is an error of its own, with its place as well.
      {"{\"size\":\n 1e999}", "line 2, column 2:", "number overflow parsing '1e999'"},
  };
  for (const auto& c : cases) {
    std::string e = JsonSyntaxError(c.text);
    EXPECT_EQ(e.rfind(c.place, 0), 0u) << c.text << "\n" << e;
    EXPECT_NE(e.find(c.says), std::string::npos) << c.text << "\n" << e;
  }
  EXPECT_EQ(JsonSyntaxError("{\"product\": \"A\"}"), "");
}

// A key is known by what it decodes to, escaped or not: the same key written two ways is a key
// held twice, and a pointer names the decoded key.
TEST(LocateJson, FindsMembersByTheirDecodedKeys) {
  JsonPlaces p;
  ASSERT_TRUE(
      LocateJson("{\"files\": [{\"name\": \"A\"}],\n \"fil\\u0065s\": 1, \"caf\xC3\xA9\": 2, \"a/b\": 3,\n"
                 " \"t\\tab\": 4, \"caf\\u00e9\": 5}",
                 &p));
  EXPECT_EQ(p.at.at("/files").line, 1u);
  EXPECT_EQ(p.at.at("/files").column, 2u);
  EXPECT_EQ(p.at.at("/files/0/name").column, 13u);
  EXPECT_EQ(p.at.at("/a~1b").line, 2u);
  EXPECT_EQ(p.at.at("/t\tab").line, 3u);
  EXPECT_EQ(p.at.at("/caf\xC3\xA9").column, 19u);
  ASSERT_EQ(p.twice.size(), 2u);
  EXPECT_EQ(p.twice[0].key, "files");
  EXPECT_EQ(p.twice[0].place.line, 2u);
  EXPECT_EQ(p.twice[0].place.column, 2u);
  EXPECT_EQ(p.twice[1].key, "caf\xC3\xA9");
  EXPECT_EQ(p.twice[1].place.line, 3u);
  // A string the reader refuses is no member.
  EXPECT_FALSE(LocateJson("{\"a\x01\": 1}", &p));
  EXPECT_FALSE(LocateJson("{\"a\\x\": 1}", &p));
}

}  // namespace
}  // namespace tidalix
