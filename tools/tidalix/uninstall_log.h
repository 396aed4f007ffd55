// SPDX-License-Identifier: MIT
// What an uninstall did, read from the machine's log of the run (docs/machine.md): every file,
// folder and key it removed, kept or found missing, with the reason that kept it (the answer that
// let it stay, in use, not empty, shared count still held), and every box it showed with its
// answer, named by how it was given (a button, Enter, Escape, the close box).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tidalix {

// One thing the run tried to remove, as it ended.
struct LogOutcome {
  std::string kind;  // "file", "folder", "key"
  std::string path;  // Windows path or full key path (UTF-8)
  bool removed = false;
  bool laterAtRestart = false;  // a deletion left to the next start
  bool missing = false;         // it was not there to remove (and so is not kept either)
  std::string reason;           // why it was kept; empty when removed
};

// A box or dialog the run showed.
struct LogBox {
  bool dialog = false;
  std::string caption, text;
  std::vector<std::string> buttons;  // their labels, "&" taken out
  std::vector<std::string> words;    // the TIDALIX_ANSWERS word of each button ("" for none)
  std::string answer;                // the answer by name: the button's label, "Escape (No)", "Close (Cancel)";
                                     // "" when it failed
  std::string answerWord;            // the TIDALIX_ANSWERS word that gives it again
  bool failed = false;
  std::string screen;   // "scripted", "terminal" or "none"
  unsigned style = 0;   // a message box's MB_ flags
  std::string picture;  // the file of its picture, where the screen took one (ANSWER.EXE on Wine)
};

struct RunLog {
  std::vector<LogOutcome> outcomes;  // in the order the run first touched them
  std::vector<LogBox> boxes;
  std::vector<std::string> readable;  // the run in words, a line per box and per outcome, in the order
                                      // things happened: a kept file after the question that kept it
  size_t removedCount = 0;
  std::string program, commandLine;  // the run's program (a Windows path) and its arguments
  bool unlisted = false;             // the run removed a product's Uninstall key
};

// The lines of a log read as JSON, once, so that picking out a process's lines and reading them
// parse each line only once: the object of each line, or a discarded value for a line that
// holds no JSON object.
std::vector<nlohmann::json> ParseLogLines(const std::vector<std::string>& lines);

// The lines of a program's log (MACHINE/log/PROGRAM.jsonl) that the process `process` wrote,
// from its last "run" line on: a process id of an earlier run may come back. Lines that are no
// JSON object, or whose fields have other types than the machine writes, are no one's.
std::vector<std::string> ProcessLines(const std::vector<std::string>& log, long process);
// The same lines of a log already parsed, by their indices in `log`, in order.
std::vector<size_t> ProcessLineIndices(const std::vector<nlohmann::json>& log, long process);

// Reads the run's log lines (JSON objects); lines of kinds it does not know are skipped.
RunLog ReadRunLog(const std::vector<std::string>& lines);
RunLog ReadParsedRunLog(const std::vector<nlohmann::json>& lines);

// `text` (UTF-8) on one line and at most `most` characters long, "..." standing for the rest;
// a cut falls between characters, never inside one.
std::string ShortText(const std::string& text, size_t most);

// How one line of the run in words (RunLog::readable) is printed by `--log` on a terminal
// `columns` wide: led by two blanks, wrapped to the width (a path after its separators first),
// each further line indented under the text after the line's first word ("kept     ").
// `columns` 0 (not a terminal) leaves the line whole.
std::vector<std::string> LogLinesToWidth(const std::string& readable, size_t columns);

// The width of the terminal (or console) standard output goes to; 0 when it goes to none
// (output_width_host.cpp, output_width_win32.cpp).
size_t OutputColumns();

// The outcome of a path (Windows paths without regard to the case of A-Z), or null.
const LogOutcome* FindOutcome(const RunLog& run, const std::string& kind, const std::string& path);

// What to tell when some box failed: which, why, what that meant for the run and how to answer
// it, with `command` (the command line to run again) led by an answer for every box the run
// showed. A run that removed the product's Uninstall key can no longer be started by the
// product's name: given the `machine` (its folder), the command named is then the run's own
// program, started directly. Empty when every box was answered.
std::string FailedBoxReport(const RunLog& run, const std::string& command, const std::string& machine = "");

}  // namespace tidalix
