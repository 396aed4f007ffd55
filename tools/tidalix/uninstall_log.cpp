// SPDX-License-Identifier: MIT
// Reading the machine's log of an uninstall (see uninstall_log.h).
#include "tools/tidalix/uninstall_log.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>
#include <nlohmann/json.hpp>

#include "platform/user32/screen_text.h"

namespace tidalix {
namespace {

using Json = nlohmann::json;

std::string Plain(const std::string& label) {
  std::string r;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size()) ++i;
    r += label[i];
  }
  return r;
}

std::string Fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The scripted word of a button by its id.
std::string WordOf(int id) {
  switch (id) {
    case 1: return "OK";
    case 2: return "CANCEL";
    case 6: return "YES";
    case 7: return "NO";
    case 1001: return "YESALL";
    case 1002: return "NOALL";
    default: return "";
  }
}

// The button ids of a message box by its type, in the order it shows them.
std::vector<int> MessageBoxIds(unsigned style) {
  switch (style & 0xF) {
    case 0: return {1};
    case 1: return {1, 2};
    case 2: return {3, 4, 5};
    case 3: return {6, 7, 2};
    case 4: return {6, 7};
    case 5: return {4, 2};
    case 6: return {2, 10, 11};
    default: return {};
  }
}

std::string Reason(const std::string& kind, long error) {
  switch (error) {
    case 2:
    case 3: return "not found";
    case 5:
      return kind == "file"  ? "write-protected"
             : kind == "key" ? "access denied (protected, or it has subkeys)"
                             : "access denied";
    case 32: return "in use";
    case 145: return "not empty";
    default: return "error " + std::to_string(error);
  }
}

// A field of a log line, of the type a writer gives it; the fallback for a missing field or one
// of another type, so that a damaged line is read as far as it goes.
std::string Text(const Json& j, const char* key, const std::string& fallback = "") {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}
long Number(const Json& j, const char* key, long fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<long>() : fallback;
}

// Whether a delete failed for want of access (a write-protected file, one in use, a locked
// drive): the errors on which the uninstaller asks, or answers for all.
bool AccessFailure(long error) { return error == 5 || (error >= 19 && error <= 36); }

// The label of a button id among a box's, or null.
const std::string* LabelOf(const std::vector<int>& ids, const std::vector<std::string>& labels, long id) {
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return &labels[i];
  return nullptr;
}

// What a run did to one thing, while the log is read: the last cause that kept it and the answer
// that let it stay, put into its reason at the end.
struct Keeping {
  std::string cause;        // "in use", "write-protected", "shared count still 1: ..."
  std::string keptBy;       // the answer that kept it: "No", "Escape (No)", "No to all"
  bool unanswered = false;  // the question about it failed
};

}  // namespace

std::string ShortText(const std::string& text, size_t most) {
  std::string one = text;
  for (char& c : one)
    if (c == '\n') c = ' ';
  // A character starts at every byte that is no UTF-8 continuation byte.
  std::vector<size_t> starts;
  for (size_t i = 0; i < one.size(); ++i)
    if ((static_cast<unsigned char>(one[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= most) return one;
  size_t keep = most > 3 ? most - 3 : 0;
  return one.substr(0, starts[keep]) + "...";
}

namespace {

// Whether `text` may hold a JSON object: after a byte order mark and blanks, if any, it starts
// with { and ends with } before any blanks. What fails this is no object, and is not parsed.
bool MayBeObject(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t first = text.find_first_not_of(" \t\r\n");
  size_t last = text.find_last_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{' && text[last] == '}';
}

}  // namespace

std::vector<Json> ParseLogLines(const std::vector<std::string>& lines) {
  std::vector<Json> parsed;
  parsed.reserve(lines.size());
  for (const std::string& line : lines) {
    parsed.push_back(MayBeObject(line) ? Json::parse(line, nullptr, false) : Json(Json::value_t::discarded));
    if (!parsed.back().is_object()) parsed.back() = Json(Json::value_t::discarded);
  }
  return parsed;
}

std::vector<size_t> ProcessLineIndices(const std::vector<Json>& log, long process) {
  std::vector<size_t> lines;
  for (size_t i = 0; i < log.size(); ++i) {
    const Json& j = log[i];
    if (!j.is_object() || Number(j, "process", -1) != process) continue;
    if (Text(j, "kind") == "run") lines.clear();
    lines.push_back(i);
  }
  return lines;
}

std::vector<std::string> ProcessLines(const std::vector<std::string>& log, long process) {
  std::vector<std::string> texts;
  for (size_t i : ProcessLineIndices(ParseLogLines(log), process)) texts.push_back(log[i]);
  return texts;
}

RunLog ReadRunLog(const std::vector<std::string>& lines) { return ReadParsedRunLog(ParseLogLines(lines)); }

RunLog ReadParsedRunLog(const std::vector<Json>& lines) {
  static const Json kNoItems = Json::object(), kNoButtons = Json::array();
  RunLog run;
  std::map<std::string, size_t> index;  // kind + folded path -> outcome
  std::vector<Keeping> keeping;         // by outcome
  // The readable lines, an entry per box (>= 0: box index) or outcome (< 0: -1 - outcome index),
  // put into words at the end, when every outcome is final. An outcome stands where it was last
  // touched: after the question that decided it, for instance.
  std::vector<long> order;
  auto toEnd = [&](size_t outcome) {
    long entry = -1 - static_cast<long>(outcome);
    order.erase(std::find(order.begin(), order.end(), entry));
    order.push_back(entry);
  };
  bool noToAll = false;
  auto outcome = [&](const std::string& kind, const std::string& path) -> size_t {
    std::string key = kind + "|" + Fold(path);
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    index[key] = run.outcomes.size();
    order.push_back(-1 - static_cast<long>(run.outcomes.size()));
    run.outcomes.push_back({kind, path, false, false, false, ""});
    keeping.push_back({});
    return run.outcomes.size() - 1;
  };
  // The file a box asks about: the outcome whose path its text names, the longest such path.
  auto askedAbout = [&](const std::string& text) -> long {
    long found = -1;
    std::string folded = Fold(text);
    for (size_t i = 0; i < run.outcomes.size(); ++i) {
      const LogOutcome& o = run.outcomes[i];
      if (o.kind == "file" && folded.find(Fold(o.path)) != std::string::npos &&
          (found < 0 || o.path.size() >= run.outcomes[static_cast<size_t>(found)].path.size()))
        found = static_cast<long>(i);
    }
    return found;
  };
  for (const Json& j : lines) {
    if (!j.is_object()) continue;
    std::string kind = Text(j, "kind");
    if (kind == "run") {
      run.program = Text(j, "program");
      run.commandLine = Text(j, "commandLine");
      continue;
    }
    if (kind == "file" || kind == "folder" || kind == "key") {
      std::string op = Text(j, "op"), path = Text(j, "path");
      long error = Number(j, "error", 0);
      if (kind == "key" && op == "set value") {
        // A shared-file count lowered: the file stays without a question while others count on
        // it; at 0 the uninstaller asks whether to delete it.
        const std::string suffix = "\\shareddlls", key = Fold(path);
        if (error == 0 && key.size() >= suffix.size() &&
            key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
          size_t i = outcome("file", Text(j, "value"));
          std::string count = Text(j, "data", "?");
          if (!run.outcomes[i].removed)
            keeping[i].cause = count == "0" ? "no longer used (shared count 0)"
                                            : "shared count still " + count + ": another product uses it";
        }
        continue;
      }
      if (kind == "key" && op == "delete value") continue;
      if (kind == "file" && op != "delete" && op != "delete at restart") continue;
      size_t i = outcome(kind, path);
      LogOutcome& o = run.outcomes[i];
      if (o.removed) continue;  // a second try at what is gone changes nothing
      toEnd(i);
      Keeping& k = keeping[i];
      k.keptBy.clear();  // a new try: what was answered before did not decide it
      k.unanswered = false;
      o.missing = error == 2 || error == 3;
      if (error == 0) {
        o.removed = true;
        o.laterAtRestart = op == "delete at restart";
        k.cause.clear();
      } else if (!o.missing) {
        k.cause = Reason(kind, error);
        // Answered No to all before: the uninstaller keeps every such file without asking.
        if (kind == "file" && noToAll && AccessFailure(error)) k.keptBy = "No to all";
      }
      continue;
    }
    if (kind != "messagebox" && kind != "dialog") continue;
    LogBox box;
    box.dialog = kind == "dialog";
    box.screen = Text(j, "screen");
    box.picture = Text(j, "picture");
    long answer = Number(j, "answer", 0);
    std::vector<int> ids;
    if (box.dialog) {
      box.caption = Text(j, "title");
      auto found = j.find("items");
      const Json& items = found != j.end() && found->is_object() ? *found : kNoItems;
      // Items by their ids as the transcript writes them, in decimal; any other key names none.
      std::map<int, std::string> labels;
      for (auto it = items.begin(); it != items.end(); ++it) {
        int id = std::atoi(it.key().c_str());
        if (std::to_string(id) != it.key()) continue;
        std::string label = it->is_string() ? it->get<std::string>() : "";
        if (id == 1000) box.text = label;
        else if (id == 1 || id == 2 || id == 6 || id == 7 || id == 1001 || id == 1002) ids.push_back(id);
        labels[id] = label;
      }
      std::sort(ids.begin(), ids.end(), [](int a, int b) {
        auto rank = [](int id) { return id == 6 ? 0 : id == 1001 ? 1 : id == 7 ? 2 : id == 1002 ? 3 : 4 + id; };
        return rank(a) < rank(b);
      });
      for (int id : ids) {
        box.buttons.push_back(Plain(labels[id]));
        box.words.push_back(WordOf(id));
      }
      box.failed = answer == -1;
    } else {
      box.caption = Text(j, "caption");
      box.text = Text(j, "text");
      box.style = static_cast<unsigned>(Number(j, "style", 0));
      ids = MessageBoxIds(box.style);
      auto found = j.find("buttons");
      const Json& labels = found != j.end() && found->is_array() ? *found : kNoButtons;
      // A box seen from outside (ANSWER.EXE on Wine) has no style: its type is the one with as
      // many buttons that holds the answer.
      if (!j.contains("style"))
        for (unsigned type = 0; type <= 6; ++type) {
          std::vector<int> t = MessageBoxIds(type);
          if (t.size() == labels.size() && std::find(t.begin(), t.end(), answer) != t.end()) {
            ids = t;
            break;
          }
        }
      for (size_t i = 0; i < ids.size(); ++i) {
        box.buttons.push_back(i < labels.size() && labels[i].is_string() ? Plain(labels[i].get<std::string>())
                                                                         : WordOf(ids[i]));
        box.words.push_back(WordOf(ids[i]));
      }
      box.failed = answer == 0;
    }
    if (!box.failed) {
      // The answer by name. Escape and the close box give a button's answer (Cancel, OK) where
      // the box has one; the write-protected dialog has none, and the uninstaller reads what no
      // button gave as No.
      const std::string* label = LabelOf(ids, box.buttons, answer);
      const std::string* no = LabelOf(ids, box.buttons, 7);
      std::string meaning = label != nullptr ? *label : no != nullptr && !no->empty() ? *no : "No";
      std::string by = Text(j, "by");
      if (by == "escape" || by == "close") {
        box.answer = (by == "escape" ? "Escape (" : "Close (") + meaning + ")";
        box.answerWord = by == "escape" ? "ESC" : "CLOSE";
      } else if (label != nullptr) {
        box.answer = *label;
        box.answerWord = WordOf(static_cast<int>(answer));
      } else if (box.dialog && answer == 2) {
        // Cancel with no Cancel button, from a log that does not say which of the two gave it.
        box.answer = "Escape or Close (" + meaning + ")";
        box.answerWord = "ESC";
      }
    }
    order.push_back(static_cast<long>(run.boxes.size()));
    if (long about = askedAbout(box.text); about >= 0 && !run.outcomes[static_cast<size_t>(about)].removed) {
      Keeping& k = keeping[static_cast<size_t>(about)];
      k.unanswered = box.failed;
      // Yes (or Yes to all) lets the uninstaller delete it; any other answer keeps it.
      k.keptBy = box.failed || answer == 6 || answer == 1001 ? "" : answer == 1002 ? "No to all" : box.answer;
      toEnd(static_cast<size_t>(about));
    }
    if (answer == 1002) noToAll = true;
    run.boxes.push_back(box);
  }
  for (size_t i = 0; i < run.outcomes.size(); ++i) {
    LogOutcome& o = run.outcomes[i];
    const Keeping& k = keeping[i];
    if (o.removed) continue;
    std::string answered = k.unanswered       ? "the question was not answered (the box failed)"
                           : k.keptBy.empty() ? ""
                                              : "answered " + k.keptBy;
    o.reason = k.cause + (k.cause.empty() || answered.empty() ? "" : "; ") + answered;
    // A thing the uninstaller found missing and then asked about is kept by that answer.
    if (!o.reason.empty()) o.missing = false;
  }
  for (long entry : order) {
    if (entry >= 0) {
      const LogBox& b = run.boxes[static_cast<size_t>(entry)];
      run.readable.push_back("asked    \"" + ShortText(b.text, 70) + "\" -> " +
                             (b.failed ? "not answered (the box failed)" : b.answer));
      continue;
    }
    const LogOutcome& o = run.outcomes[static_cast<size_t>(-1 - entry)];
    std::string what = o.kind == "file" ? "" : o.kind + " ";
    if (o.removed && o.laterAtRestart)
      run.readable.push_back("later    " + what + o.path + " (deleted at the next start)");
    else if (o.removed) run.readable.push_back("removed  " + what + o.path);
    else if (o.missing) run.readable.push_back("missing  " + what + o.path);
    else run.readable.push_back("kept     " + what + o.path + " (" + o.reason + ")");
  }
  for (const LogOutcome& o : run.outcomes) {
    run.removedCount += o.removed && !o.laterAtRestart ? 1 : 0;
    run.unlisted = run.unlisted || (o.kind == "key" && o.removed &&
                                    Fold(o.path).find("\\currentversion\\uninstall\\") != std::string::npos);
  }
  return run;
}

std::vector<std::string> LogLinesToWidth(const std::string& readable, size_t columns) {
  const std::string lead = "  ";
  // The first word and the blanks after it: "kept     ", "asked    ".
  size_t word = readable.find(' ');
  while (word != std::string::npos && word < readable.size() && readable[word] == ' ') ++word;
  size_t indent = lead.size() + (word == std::string::npos ? 0 : word);
  // Too narrow for an indent and some text: the line as it is, which the terminal wraps.
  if (columns == 0 || word == std::string::npos || columns < indent + 16 ||
      platform::user32::TextWidth(lead + readable) <= columns)
    return {lead + readable};
  std::vector<std::string> out;
  for (const std::string& l : platform::user32::WrapText(readable.substr(word), columns - indent))
    out.push_back(out.empty() ? lead + readable.substr(0, word) + l : std::string(indent, ' ') + l);
  return out;
}

const LogOutcome* FindOutcome(const RunLog& run, const std::string& kind, const std::string& path) {
  for (const LogOutcome& o : run.outcomes)
    if (o.kind == kind && Fold(o.path) == Fold(path)) return &o;
  return nullptr;
}

std::string FailedBoxReport(const RunLog& run, const std::string& command, const std::string& machine) {
  const LogBox* failed = nullptr;
  // An answer for every box the run showed: each answered one as it was, each failed one its
  // first button. A run goes on past a box that failed (as No), so that the boxes after it
  // need their answers too.
  std::string script;
  for (const LogBox& b : run.boxes) {
    if (b.failed && failed == nullptr) failed = &b;
    std::string word = b.failed               ? (b.words.empty() ? "ENTER" : b.words[0])
                       : b.answerWord.empty() ? "ENTER"
                                              : b.answerWord;
    script += (script.empty() ? "" : ",") + word;
  }
  if (failed == nullptr) return "";
  std::string why = failed->screen == "none"       ? "there is no terminal to show it on and TIDALIX_ANSWERS is not set"
                    : failed->screen == "scripted" ? "the scripted answers did not fit it, or ran out"
                                                   : "the terminal went away";
  std::string answers;
  for (size_t i = 0; i < failed->buttons.size(); ++i)
    if (!failed->words[i].empty())
      answers += (answers.empty() ? "" : ", ") + failed->words[i] +
                 (failed->buttons[i].empty() ? "" : " (" + failed->buttons[i] + ")");
  // A dialog that was never made shows no texts yet: it is named by what it has.
  std::string named = failed->caption.empty()
                          ? "a dialog"
                          : "the " + std::string(failed->dialog ? "dialog" : "box") + " \"" + failed->caption + "\"";
  if (!failed->text.empty()) named += " (\"" + ShortText(failed->text, 70) + "\")";
  std::string r = named + " could not be " + (failed->screen == "none" ? "shown" : "answered") + ": " + why + ".\n";
  r += run.removedCount == 0 ? "Nothing was removed.\n"
                             : std::to_string(run.removedCount) + " things were removed before it; see --log.\n";
  r += "Its answers: " + answers + ", and ENTER (its default button), ESC, CLOSE.\n";
  std::string again = command;
  if (run.unlisted && !machine.empty() && !run.program.empty()) {
    // The product is no longer listed, so the uninstall is finished by its uninstaller itself.
    auto quoted = [](const std::string& text) {
      std::string q = "'";
      for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
      return q + "'";
    };
    again = "tidalix run " + quoted(machine) + " " + quoted(run.program);
    for (size_t start = 0; start < run.commandLine.size();) {
      size_t end = run.commandLine.find(' ', start);
      std::string arg = run.commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!arg.empty()) again += " " + arg;
      start = end == std::string::npos ? run.commandLine.size() : end + 1;
    }
    r += "Its Uninstall key is gone with what was removed, so the product is no longer listed; the uninstaller " +
         run.program +
         " finishes it, started directly (while it is there: a run that is not silent deletes it as it "
         "ends).\n";
  }
  r += "Answer on a terminal, or script the answers, one per box in the order they come:\n  TIDALIX_ANSWERS=" + script +
       " " + again + "\n";
  return r;
}

}  // namespace tidalix
