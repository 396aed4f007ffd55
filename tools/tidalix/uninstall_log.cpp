// Reading the machine's log of an uninstall (see uninstall_log.h).
#include "tools/tidalix/uninstall_log.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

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
    case 5: return kind == "file" ? "write-protected" : kind == "key" ? "access denied (protected, or it has subkeys)"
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

std::string Short(const std::string& text) {
  std::string one = text;
  for (char& c : one)
    if (c == '\n') c = ' ';
  return one.size() > 70 ? one.substr(0, 67) + "..." : one;
}

}  // namespace

std::vector<std::string> ProcessLines(const std::vector<std::string>& log, long process) {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    Json j = Json::parse(line, nullptr, false);
    if (!j.is_object() || Number(j, "process", -1) != process) continue;
    if (Text(j, "kind") == "run") lines.clear();
    lines.push_back(line);
  }
  return lines;
}

RunLog ReadRunLog(const std::vector<std::string>& lines) {
  RunLog run;
  std::map<std::string, size_t> index;  // kind + folded path -> outcome
  // The readable lines, an entry per box (>= 0: box index) or outcome (< 0: -1 - outcome index),
  // put into words at the end, when every outcome is final.
  std::vector<long> order;
  bool noToAll = false;
  auto outcome = [&](const std::string& kind, const std::string& path) -> LogOutcome& {
    std::string key = kind + "|" + Fold(path);
    auto it = index.find(key);
    if (it != index.end()) return run.outcomes[it->second];
    index[key] = run.outcomes.size();
    order.push_back(-1 - static_cast<long>(run.outcomes.size()));
    run.outcomes.push_back({kind, path, false, false, ""});
    return run.outcomes.back();
  };
  // The file a box asks about: the outcome whose path its text names.
  auto askedAbout = [&](const std::string& text) -> LogOutcome* {
    LogOutcome* found = nullptr;
    std::string folded = Fold(text);
    for (LogOutcome& o : run.outcomes)
      if (o.kind == "file" && folded.find(Fold(o.path)) != std::string::npos) found = &o;
    return found;
  };
  for (const std::string& text : lines) {
    Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) continue;
    std::string kind = Text(j, "kind");
    if (kind == "file" || kind == "folder" || kind == "key") {
      std::string op = Text(j, "op"), path = Text(j, "path");
      long error = Number(j, "error", 0);
      if (kind == "key" && op == "set value") {
        // A shared-file count lowered: the file stays while others count on it.
        const std::string suffix = "\\shareddlls", key = Fold(path);
        if (error == 0 && key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
          LogOutcome& o = outcome("file", Text(j, "value"));
          if (!o.removed) o.reason = "shared count still " + Text(j, "data", "?") + ": another product uses it";
        }
        continue;
      }
      if (kind == "key" && op == "delete value") continue;
      if (kind == "file" && op != "delete" && op != "delete at restart") continue;
      LogOutcome& o = outcome(kind, path);
      if (o.removed) continue;  // a second try at what is gone changes nothing
      // Told where it was last touched: after the question that decided it, for instance.
      long entry = -1 - static_cast<long>(&o - run.outcomes.data());
      order.erase(std::find(order.begin(), order.end(), entry));
      order.push_back(entry);
      if (error == 0) {
        o.removed = true;
        o.laterAtRestart = op == "delete at restart";
        o.reason.clear();
      } else if (o.reason.find("answered") == std::string::npos) {
        o.reason = Reason(kind, error);
        if (error == 5 && kind == "file" && noToAll) o.reason = "write-protected; answered No to all";
      }
      continue;
    }
    if (kind != "messagebox" && kind != "dialog") continue;
    LogBox box;
    box.dialog = kind == "dialog";
    box.screen = Text(j, "screen");
    long answer = Number(j, "answer", 0);
    std::vector<int> ids;
    if (box.dialog) {
      box.caption = Text(j, "title");
      const Json& items = j.contains("items") && j["items"].is_object() ? j["items"] : Json::object();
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
      const Json& labels = j.contains("buttons") && j["buttons"].is_array() ? j["buttons"] : Json::array();
      for (size_t i = 0; i < ids.size(); ++i) {
        box.buttons.push_back(i < labels.size() && labels[i].is_string() ? Plain(labels[i].get<std::string>())
                                                                          : WordOf(ids[i]));
        box.words.push_back(WordOf(ids[i]));
      }
      box.failed = answer == 0;
    }
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == answer) {
        box.answer = box.buttons[i];
        box.answerWord = box.words[i];
      }
    if (LogOutcome* o = askedAbout(box.text); o != nullptr && !o->removed && (answer == 7 || answer == 1002)) {
      // What kept it, then the answer that let it stay: "in use; answered No".
      std::string cause = o->reason.empty() || o->reason.find("answered") != std::string::npos ? "" : o->reason + "; ";
      o->reason = cause + (answer == 7 ? "answered No" : "answered No to all");
    }
    if (answer == 1002) noToAll = true;
    order.push_back(static_cast<long>(run.boxes.size()));
    run.boxes.push_back(box);
  }
  for (long entry : order) {
    if (entry >= 0) {
      const LogBox& b = run.boxes[static_cast<size_t>(entry)];
      run.readable.push_back("asked    \"" + Short(b.text) + "\" -> " +
                             (b.failed ? "not answered (the box failed)" : b.answer));
      continue;
    }
    const LogOutcome& o = run.outcomes[static_cast<size_t>(-1 - entry)];
    std::string what = o.kind == "file" ? "" : o.kind + " ";
    if (o.removed && o.laterAtRestart) run.readable.push_back("later    " + what + o.path + " (deleted at the next start)");
    else if (o.removed) run.readable.push_back("removed  " + what + o.path);
    else run.readable.push_back("kept     " + what + o.path + " (" + o.reason + ")");
  }
  for (const LogOutcome& o : run.outcomes) run.removedCount += o.removed && !o.laterAtRestart ? 1 : 0;
  return run;
}

const LogOutcome* FindOutcome(const RunLog& run, const std::string& kind, const std::string& path) {
  for (const LogOutcome& o : run.outcomes)
    if (o.kind == kind && Fold(o.path) == Fold(path)) return &o;
  return nullptr;
}

std::string FailedBoxReport(const RunLog& run, const std::string& command) {
  const LogBox* failed = nullptr;
  std::string script;  // the answers given before it, then its first button
  for (const LogBox& b : run.boxes) {
    if (failed != nullptr) break;
    if (b.failed) failed = &b;
    std::string word = b.failed ? (b.words.empty() ? "ENTER" : b.words[0]) : b.answerWord.empty() ? "ENTER" : b.answerWord;
    script += (script.empty() ? "" : ",") + word;
  }
  if (failed == nullptr) return "";
  std::string why = failed->screen == "none"
                        ? "there is no terminal to show it on and TIDALIX_ANSWERS is not set"
                        : failed->screen == "scripted" ? "the scripted answers did not fit it, or ran out"
                                                       : "the terminal went away";
  std::string answers;
  for (size_t i = 0; i < failed->buttons.size(); ++i)
    if (!failed->words[i].empty())
      answers += (answers.empty() ? "" : ", ") + failed->words[i] +
                 (failed->buttons[i].empty() ? "" : " (" + failed->buttons[i] + ")");
  // A dialog that was never made shows no texts yet: it is named by what it has.
  std::string named = failed->caption.empty() ? "a dialog" : "the " + std::string(failed->dialog ? "dialog" : "box") +
                                                                 " \"" + failed->caption + "\"";
  if (!failed->text.empty()) named += " (\"" + Short(failed->text) + "\")";
  std::string r = named + " could not be " + (failed->screen == "none" ? "shown" : "answered") + ": " + why + ".\n";
  r += run.removedCount == 0 ? "Nothing was removed.\n"
                             : std::to_string(run.removedCount) + " things were removed before it; see --log.\n";
  r += "Its answers: " + answers + ", and ENTER (its default button), ESC, CLOSE.\n";
  r += "Answer on a terminal, or script the answers, one per box in the order they come:\n  TIDALIX_ANSWERS=" + script +
       " " + command + "\n";
  return r;
}

}  // namespace tidalix
