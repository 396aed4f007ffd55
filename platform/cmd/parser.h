// SPDX-License-Identifier: MIT
// The command interpreter's line parser: a pure function from the text of one batch line to the
// commands it holds, so that it can be tested and fuzzed on its own. Percent expansion comes
// first (ExpandLine); ParseLine then sees the expanded text, in which double quotes group, a
// caret outside quotes takes the next character literally, and the operators & && || | < >
// count only outside quotes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

struct Redirection {
  int fd = 1;           // 0 for <, 1 for > and >>, 2 for 2> and 2>>
  bool append = false;  // >>
  std::string target;   // the file, quotes removed
};

struct Chain;

// One command: its name and words, or an IF with its condition and the command it guards.
struct Command {
  std::string name;               // first word, quotes removed ("echo", "del", ...)
  std::string text;               // the command as written, carets and redirections removed
  std::string rest;               // what follows the name, as written (echo prints it)
  std::vector<std::string> args;  // the words after the name, quotes removed
  std::vector<Redirection> redirections;

  bool isIf = false;
  bool negate = false;          // IF NOT
  std::string condition;        // "exist" or "errorlevel" (lower case); "" when malformed
  std::string operand;          // the path or the number, quotes removed
  std::shared_ptr<Chain> body;  // the guarded commands: the rest of the line
};

enum class Joint { Always, IfSuccess, IfFailure, Pipe };  // & && || |

struct Chain {
  std::vector<Command> commands;
  std::vector<Joint> joints;  // joints[i] joins commands[i] and commands[i + 1]
};

struct Line {
  bool quiet = false;        // the line began with @
  bool isLabel = false;      // :NAME (never run)
  std::string label;         // the label's name as written
  std::string text;          // the line without its leading blanks and @ (echoed when echo is on)
  bool syntaxError = false;  // an operator with no command beside it, or a redirection without a file
  Chain chain;
};

// Expands %% to %, %0 to %9 and %* from `args` (args[0] is the batch file), and %NAME% from
// `lookup` (an undefined name is empty). A lone % that closes nothing is dropped.
std::string ExpandLine(std::string_view line, const std::vector<std::string>& args,
                       const std::function<std::optional<std::string>(const std::string&)>& lookup);

// Parses one expanded line.
Line ParseLine(std::string_view line);

// The lines of a batch text: split at LF, a CR before it removed.
std::vector<std::string> SplitLines(std::string_view text);

// Splits text into words: blanks, tabs, commas, semicolons and equal signs separate outside
// double quotes; quotes are removed.
std::vector<std::string> SplitWords(std::string_view text);

}  // namespace cmd
