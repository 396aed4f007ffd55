// SPDX-License-Identifier: MIT
// `tidalix programs` lists the installed products by the DisplayName of their Uninstall keys, in
// every place the system's list of programs reads them (architecture.h);
// `tidalix uninstall` runs a product's UninstallString as the system's list of programs does:
// the program named first (in double quotes, or the shortest prefix that names a file of the
// machine), its arguments after it, " /X" added for a silent run.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tidalix/architecture.h"
#include "tools/tidalix/commands.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/cli.h"
#include "tools/tidalix/run_program.h"
#include "tools/tidalix/suggest.h"
#include "tools/tidalix/uninstall_log.h"
#include "windows.h"

namespace tidalix {
namespace {

struct Product {
  std::string key;
  std::string displayName;  // UTF-8
  std::string uninstallString;
};

// The text of a string value, cut at its first NUL; empty when the value is missing or no text.
bool ReadString(const UninstallPlace& place, const std::string& subkey, const char* name, std::string* out,
                std::string* error) {
  RegValueState v;
  if (!RegReadValue(place.root, subkey, name, &v, error, place.view)) return false;
  out->clear();
  if (v.exists && (v.type == REG_SZ || v.type == REG_EXPAND_SZ)) *out = v.data.substr(0, v.data.find('\0'));
  return true;
}

// Whether the entry is a part of the system the list does not show (SystemComponent 1).
bool Hidden(const UninstallPlace& place, const std::string& subkey, bool* hidden, std::string* error) {
  RegValueState v;
  if (!RegReadValue(place.root, subkey, "SystemComponent", &v, error, place.view)) return false;
  *hidden = v.exists && v.type == REG_DWORD && v.data.size() == 4 && v.data != std::string(4, '\0');
  return true;
}

// The installed products as the system's list of programs shows them: every Uninstall key with a
// DisplayName in each of the computer's places (both registry views of a 64-bit Windows, the
// user's own), those marked as system components left out; a key the 32-bit view shares with the
// 64-bit one is listed once. False, with a reason, when the registry cannot be read (never an
// empty list in place of an unreadable one).
bool Products(std::vector<Product>* list, std::string* error) {
  list->clear();
  unsigned cp = MachineCodepage();
  for (const UninstallPlace& place : UninstallPlaces()) {
    std::vector<std::string> keys;
    if (!RegSubkeys(place.root, place.subkey, &keys, error, place.view)) return false;
    for (const std::string& key : keys) {
      Product p;
      p.key = key;
      std::string sub = place.subkey + "\\" + key;
      bool hidden = false;
      if (!ReadString(place, sub, "DisplayName", &p.displayName, error) || !Hidden(place, sub, &hidden, error))
        return false;
      if (p.displayName.empty() || hidden) continue;
      p.displayName = ToUtf8(p.displayName, cp);
      if (!ReadString(place, sub, "UninstallString", &p.uninstallString, error)) return false;
      bool again = false;
      for (const Product& q : *list)
        again = again || (q.key == p.key && q.displayName == p.displayName && q.uninstallString == p.uninstallString);
      if (!again) list->push_back(p);
    }
  }
  std::stable_sort(list->begin(), list->end(),
                   [](const Product& a, const Product& b) { return CompareNoCase(a.displayName, b.displayName) < 0; });
  return true;
}

// Splits arguments at blanks, double quotes grouping.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) args.push_back(cur);
  return args;
}

}  // namespace

// The program and the arguments of a command line, as Windows starts one.
bool SplitCommandLine(const std::string& line, std::string* program, std::vector<std::string>* args) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  if (line[start] == '"') {
    size_t close = line.find('"', start + 1);
    if (close == std::string::npos) return false;
    *program = line.substr(start + 1, close - start - 1);
    *args = SplitArguments(line.substr(close + 1));
    return !program->empty();
  }
  // Unquoted: try each blank in turn, the first prefix that names a file wins.
  for (size_t blank = line.find(' ', start);; blank = line.find(' ', blank + 1)) {
    std::string candidate = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    MachineFile f;
    if (LookUp(candidate, &f, nullptr) && f.exists && !f.isDirectory) {
      *program = candidate;
      *args = blank == std::string::npos ? std::vector<std::string>{} : SplitArguments(line.substr(blank + 1));
      return true;
    }
    if (blank == std::string::npos) break;
  }
  size_t blank = line.find(' ', start);
  *program = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
  *args = blank == std::string::npos ? std::vector<std::string>{} : SplitArguments(line.substr(blank + 1));
  return true;
}

int ProgramsCommand(const std::string& machine) {
  std::string error;
  if (!OpenMachine(machine, &error)) {
    std::fprintf(stderr, "tidalix programs: %s\n", error.c_str());
    return 1;
  }
  std::vector<Product> products;
  if (!Products(&products, &error)) {
    std::fprintf(stderr, "tidalix programs: %s\n", error.c_str());
    return 1;
  }
  for (const Product& p : products) std::printf("%s\n", p.displayName.c_str());
  return 0;
}

bool ProductUninstaller(const std::string& name, std::string* program, std::vector<std::string>* args,
                        std::string* error) {
  std::vector<std::string> names;
  std::vector<Product> products;
  if (!Products(&products, error)) return false;
  for (const Product& p : products) {
    names.push_back(p.displayName);
    if (p.displayName != name) continue;
    if (!SplitCommandLine(p.uninstallString, program, args)) {
      *error = name + ": its UninstallString \"" + ToUtf8(p.uninstallString, MachineCodepage()) + "\" names no program";
      return false;
    }
    return true;
  }
  *error = "no installed product is called \"" + name + "\"" + DidYouMean(name, names) + " (see tidalix programs)";
  return false;
}

int UninstallCommand(const std::string& machine, const std::string& name, bool silent, bool showLog) {
  std::string error, program;
  std::vector<std::string> args;
  if (!OpenMachine(machine, &error) || !ProductUninstaller(name, &program, &args, &error)) {
    std::fprintf(stderr, "tidalix uninstall: %s\n", error.c_str());
    return 1;
  }
  if (silent) args.push_back("/X");
  std::vector<std::string> lines;
  int status = RunProgramLogged(program, args, "uninstall", &lines);
  RunLog run = ReadRunLog(lines);
  if (showLog) {
    std::printf("what %s did (the machine's log of the run):\n", ToUtf8(program, MachineCodepage()).c_str());
    for (const std::string& r : run.readable)
      for (const std::string& l : LogLinesToWidth(r, OutputColumns())) std::printf("%s\n", l.c_str());
    if (lines.empty()) std::printf("  (nothing recorded)\n");
  }
  std::string again = "tidalix uninstall --machine '" + machine + "' '" + name + "'" + (silent ? " --silent" : "");
  std::string problem = FailedBoxReport(run, again, machine);
  std::fflush(stdout);
  if (!problem.empty()) {
    std::fprintf(stderr, "tidalix uninstall: %s", problem.c_str());
    return kExitUnanswered;
  }
  return status;
}

}  // namespace tidalix
