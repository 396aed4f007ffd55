// SPDX-License-Identifier: MIT
// The batch line parser and percent expansion, as tables of lines and what they hold.
#include "platform/cmd/parser.h"

#include <gtest/gtest.h>

namespace cmd {
namespace {

// Draws parsed lines as short strings, so that a table row can check a whole parse against one
// expected picture. The Describe overloads recurse: a line draws its chain, a chain its commands,
// and an IF command the chain in its body, which is why the chain form is declared ahead.
// ExpandLine and SplitLines return plain text, so their results are compared directly.
std::string Describe(const Chain& chain);

// A compact picture of a command: name(args) with redirections, IF with its body in braces.
std::string Describe(const Command& c) {
  std::string s;
  if (c.isIf) {
    s = std::string("if") + (c.negate ? " not" : "") + " " + c.condition + "(" + c.operand + "){" +
        (c.body ? Describe(*c.body) : "") + "}";
  } else {
    // Arguments are joined by a bare comma whatever separated them in the line, so "del a,b;c=d"
    // and "del a b c d" look the same.
    s = c.name + "(";
    for (size_t i = 0; i < c.args.size(); ++i) s += (i ? "," : "") + c.args[i];
    s += ")";
  }
  // Output redirections show their descriptor even when the line leaves it out: "echo hi>out.txt"
  // ends in "1>out.txt".
  for (const Redirection& r : c.redirections)
    s += " " + (r.fd == 0 ? std::string("<") : std::to_string(r.fd) + (r.append ? ">>" : ">")) + r.target;
  return s;
}

std::string Describe(const Chain& chain) {
  // Indexed by the value of Joint, so the order must follow the enum.
  static const char* joints[] = {" & ", " && ", " || ", " | "};
  std::string s;
  for (size_t i = 0; i < chain.commands.size(); ++i) {
    // ParseChain leaves one joint fewer than commands, so joints[i - 1] exists for each command
    // after the first.
    if (i) s += joints[static_cast<int>(chain.joints[i - 1])];
    s += Describe(chain.commands[i]);
  }
  return s;
}

std::string Describe(const Line& l) {
  if (l.isLabel) return ":" + l.label;
  return std::string(l.syntaxError ? "!" : "") + (l.quiet ? "@" : "") + Describe(l.chain);
}

TEST(ParseLine, SplitsCommandsAtOperatorsOutsideQuotes) {
  // A leading "!" marks a syntax error, and what could be parsed is still drawn. In "echo x & &
  // echo y" the empty middle command is left out and the first "&" joins the two echoes. "rem"
  // shows no arguments because its text is never split into words.
  struct Case {
    const char* line;
    const char* picture;
  } cases[] = {
      {"echo hello world", "echo(hello,world)"},
      {"@echo off", "@echo(off)"},
      {"  @ @del x", "@del(x)"},
      {"del a & del b", "del(a) & del(b)"},
      {"del a&&del b||echo c", "del(a) && del(b) || echo(c)"},
      {"dir | more", "dir() | more()"},
      {"del \"C:\\A & B\\x.exe\" C:\\y", "del(C:\\A & B\\x.exe,C:\\y)"},
      {"del a,b;c=d", "del(a,b,c,d)"},
      {"echo a^&b", "echo(a&b)"},
      {"echo \"a | b\" ^| c", "echo(a | b,|,c)"},
      {"echo hi>out.txt", "echo(hi) 1>out.txt"},
      {"echo hi >> \"o u t\" & echo x", "echo(hi) 1>>o u t & echo(x)"},
      {"echo oops 2>err.txt", "echo(oops) 2>err.txt"},
      {"sort < in.txt", "sort() <in.txt"},
      {"rem a & b > c | d", "rem()"},
      {"if exist C:\\x goto Repeat", "if exist(C:\\x){goto(Repeat)}"},
      {"IF NOT EXIST \"C:\\a b\" echo x & echo y", "if not exist(C:\\a b){echo(x) & echo(y)}"},
      {"if errorlevel 1 echo failed", "if errorlevel(1){echo(failed)}"},
      {"", ""},
      // Malformed lines have a defined outcome: a syntax error.
      {"& echo x", "!echo(x)"},
      {"echo x &", "!echo(x)"},
      {"echo x & & echo y", "!echo(x) & echo(y)"},
      {"echo x >", "!echo(x) 1>"},
      {"if exist", "!if (){}"},
      {"if exist C:\\x", "!if exist(C:\\x){}"},
      {"if nonsense x y", "!if (){x(y)}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(ParseLine(c.line)), c.picture) << c.line;
}

TEST(ParseLine, KeepsLabelsAndTheTextEchoPrints) {
  Line label = ParseLine(":Repeat");
  EXPECT_TRUE(label.isLabel);
  EXPECT_EQ(label.label, "Repeat");
  // Only the first colon marks the label; the second belongs to the name.
  EXPECT_EQ(ParseLine("::comment here").label, ":comment");

  // rest keeps blanks and quotes but loses carets, as "a^>b" shows. For "echo." the name stops
  // after four characters, so the mark stays at the start of rest.
  struct Case {
    const char* line;
    const char* name;
    const char* rest;
  } cases[] = {
      {"echo  two  blanks ", "echo", "  two  blanks "},
      {"echo x & echo y", "echo", " x "},
      {"echo.", "echo", "."},
      {"echo.text", "echo", ".text"},
      {"ECHO: x", "ECHO", ": x"},
      {"echo \"quoted & kept\"", "echo", " \"quoted & kept\""},
      {"echo a^>b", "echo", " a>b"},
  };
  for (const Case& c : cases) {
    Line l = ParseLine(c.line);
    // Stops the test here when nothing was parsed, as commands[0] below needs an element.
    ASSERT_FALSE(l.chain.commands.empty()) << c.line;
    EXPECT_EQ(l.chain.commands[0].name, c.name) << c.line;
    EXPECT_EQ(l.chain.commands[0].rest, c.rest) << c.line;
  }
}

TEST(ExpandLine, ReplacesPercentForms) {
  std::vector<std::string> args = {"C:\\Delme.bat", "first", "second"};
  auto lookup = [](const std::string& name) -> std::optional<std::string> {
    if (name == "WINDIR") return std::string("C:\\WINNT");
    return std::nullopt;
  };
  // "%3" lies past the last argument and expands to nothing, leaving the blank before it. In
  // "%lone" no second percent follows, so only the sign is dropped and the letters stay.
  struct Case {
    const char* line;
    const char* expanded;
  } cases[] = {
      {"del C:\\100%%\\x", "del C:\\100%\\x"},
      {"%%%%", "%%"},
      {"echo %WINDIR%\\x", "echo C:\\WINNT\\x"},
      {"echo [%UNDEFINED%]", "echo []"},
      {"%0 %1 %2 %3", "C:\\Delme.bat first second "},
      {"echo %*", "echo first second"},
      {"echo 50%", "echo 50"},
      {"echo %lone", "echo lone"},
      {"echo %WINDIR", "echo WINDIR"},
      {"no percent at all", "no percent at all"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandLine(c.line, args, lookup), c.expanded) << c.line;
}

TEST(SplitLines, EndsLinesAtLfWithOrWithoutCr) {
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  // The last LF ends a line and does not open another, so this gives two lines, not three.
  EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  // A CR is removed only at the end of a line; one in the middle is kept.
  EXPECT_EQ(SplitLines("x\ry\r\n"), (std::vector<std::string>{"x\ry"}));
  EXPECT_TRUE(SplitLines("").empty());
}

}  // namespace
}  // namespace cmd
