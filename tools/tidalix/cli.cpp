// SPDX-License-Identifier: MIT
// The command line of tidalix around CLI11 (see cli.h).
#include "tools/tidalix/cli.h"

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/suggest.h"

#ifndef TIDALIX_VERSION
// Used when the build does not define the version itself. A definition from outside must be a
// string literal as well, since Version() returns it as const char*.
#define TIDALIX_VERSION "0"
#endif

namespace tidalix {
namespace {

// The choices and examples given to options and commands, for the manual and the completion.
std::map<const CLI::Option*, std::vector<std::string>>& ChoicesOf() {
  // Made on first use and kept until the process ends. Choice fills it; OptionSynopsis and ModelOf
  // look options up by address, so an entry is of use only while its option exists.
  static std::map<const CLI::Option*, std::vector<std::string>> choices;
  return choices;
}
std::map<const CLI::App*, std::vector<std::string>>& ExamplesOf() {
  // Filled by Examples and read by ManualPage, again by address.
  static std::map<const CLI::App*, std::vector<std::string>> examples;
  return examples;
}

// CLI11 keeps option groups as subcommands with an empty name; the filter drops them so that they
// are not listed as commands. Only direct children are returned.
std::vector<CLI::App*> Commands(CLI::App* app) {
  return app->get_subcommands([](CLI::App* a) { return !a->get_name().empty(); });
}

std::vector<std::string> CommandNames(CLI::App* app) {
  std::vector<std::string> names;
  for (CLI::App* a : Commands(app)) names.push_back(a->get_name());
  return names;
}

// CLI11 stores names without their dashes, which are put back here, so the result can be compared
// with typed words. Of one option the long names come before the short ones.
std::vector<std::string> OptionNames(CLI::App* app) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app->get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
    for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
    for (const std::string& s : o->get_snames()) names.push_back("-" + s);
  }
  return names;
}

// A flag expects no items, so its maximum is 0. UnknownWord uses this to decide whether to step
// over the next word, and ModelOf to decide whether there is a value to complete.
bool TakesValue(const CLI::Option* o) { return o->get_items_expected_max() > 0; }

std::string FullName(const CLI::App* app) {
  std::string name;
  // Climbs to the top and puts each name in front, so "create" below "machine" gives "machine
  // create". The top app has no parent and is left out; it and a null pointer both give "", which
  // callers use as the sign of the top.
  for (; app != nullptr && app->get_parent() != nullptr; app = app->get_parent())
    name = app->get_name() + (name.empty() ? "" : " " + name);
  return name;
}

// Every command below `app` that has no subcommands of its own, in the order they were added.
void Leaves(CLI::App* app, std::vector<CLI::App*>* out) {
  // Goes depth first. A command with subcommands is not added itself, so its own description and
  // options do not reach the manual page.
  for (CLI::App* a : Commands(app)) {
    if (Commands(a).empty()) out->push_back(a);
    else Leaves(a, out);
  }
}

// roff text: backslashes doubled as \e, and a line never starts with a control character.
std::string Roff(const std::string& text) {
  std::string r;
  // Starts as true because the text is taken to begin a line of its own; where it does not, the
  // added \& prints nothing.
  bool lineStart = true;
  for (char c : text) {
    // The zero-width \& keeps a leading dot or apostrophe from being read as a roff request:
    // ".x\y" becomes "\&.x\ey".
    if (lineStart && (c == '.' || c == '\'')) r += "\\&";
    if (c == '\\') r += "\\e";
    else if (c == '-') r += "\\-";
    else r += c;
    lineStart = c == '\n';
  }
  return r;
}

std::string OptionSynopsis(const CLI::Option* o) {
  std::string names;
  for (const std::string& s : o->get_snames()) names += (names.empty() ? "-" : ", -") + s;
  for (const std::string& l : o->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
  if (TakesValue(o)) {
    // Registered choices win over the type name, as in "--name a|b"; VALUE stands in for an option
    // that has neither.
    auto it = ChoicesOf().find(o);
    if (it != ChoicesOf().end()) {
      std::string list;
      for (const std::string& c : it->second) list += (list.empty() ? "" : "|") + c;
      names += " " + list;
    } else {
      names += " " + (o->get_type_name().empty() ? std::string("VALUE") : o->get_type_name());
    }
  }
  return names;
}

std::string Usage(CLI::App* command) {
  std::string usage = "tidalix " + FullName(command);
  // A required positional is shown bare and an optional one in brackets.
  for (const CLI::Option* o : command->get_options([](const CLI::Option* o) { return o->get_positional(); }))
    usage += " " + std::string(o->get_required() ? "" : "[") + o->get_name() + (o->get_required() ? "" : "]");
  if (command->get_prefix_command()) usage += " [ARGS...]";
  return usage;
}

}  // namespace

const std::vector<ExitStatus>& ExitStatuses() {
  // ManualPage prints this table in the order given, so a new status needs an entry here to be
  // documented. The -1 of the last entry arrives as 255 because an exit status keeps only its low
  // 8 bits.
  static const std::vector<ExitStatus> statuses = {
      {kExitOk, "success; for try: nothing is left that was not allowed"},
      {kExitFailed, "the command could not do its work; standard error says what and where"},
      {kExitBadBlock, "dump: the file's data block does not load (the report says where and why)"},
      {kExitLeftovers, "try: something is left after the uninstall that --allow does not name"},
      {kExitUnanswered,
       "uninstall, try: a box of the uninstaller could not be shown or answered, so what it asked "
       "was not done"},
      {kExitUsage, "the command line is not understood (unknown command or option, missing or bad value)"},
      {120, "a program of the machine was started outside any machine"},
      {255,
       "run, uninstall: the uninstaller ended with -1 (no data block, or a damaged one); any other status of "
       "the program run is passed on as it is"},
  };
  return statuses;
}

const char* Version() { return TIDALIX_VERSION; }

bool LooksLikeWindowsPath(const std::string& w) {
  // A leading backslash covers both "\Dir" and "\\server\share". The empty check has to come
  // first, before w[0] is read.
  if (!w.empty() && w[0] == '\\') return true;
  // The letter is compared by ASCII range, so the locale has no say. "C:" alone and "C:tool" count
  // as paths too; "/usr" does not.
  return w.size() >= 2 && w[1] == ':' && ((w[0] >= 'A' && w[0] <= 'Z') || (w[0] >= 'a' && w[0] <= 'z'));
}

bool ChooseMachine(const std::string& option, bool firstIsMachine, std::vector<std::string>* words,
                   std::string* machine, std::string* error) {
  // The order is the option, then the first word, then the environment. With the option given,
  // `words` is left alone even if `firstIsMachine` is set, so the first word keeps its own
  // meaning.
  if (!option.empty()) {
    *machine = option;
    return true;
  }
  if (firstIsMachine && !words->empty()) {
    *machine = words->front();
    // The machine's word is taken out, so the caller finds the command's own words from index 0
    // on.
    words->erase(words->begin());
    return true;
  }
  const char* env = std::getenv("TIDALIX_MACHINE");
  // A variable that is set but empty counts as not set. When nothing names a machine, `machine`
  // and `words` stay as they were and only `error` is written.
  if (env != nullptr && *env != '\0') {
    *machine = env;
    return true;
  }
  *error = "which machine? Name its folder with --machine MACHINE (or as the first word), or set TIDALIX_MACHINE";
  return false;
}

std::vector<std::string> Words(std::initializer_list<const std::string*> positionals) {
  std::vector<std::string> words;
  // Empty strings stand for positionals that were not given, and the later ones move up: "a", "",
  // "c" gives two words. An argument typed as "" is dropped in the same way.
  for (const std::string* p : positionals)
    if (!p->empty()) words.push_back(*p);
  return words;
}

std::string UnknownWord(CLI::App& app, const std::vector<std::string>& args) {
  // Follows the words down the command tree without parsing them; `current` is the command reached
  // so far, whose options and subcommands judge the next word. `args` must not contain the
  // program's name, which would be looked up as a command.
  CLI::App* current = &app;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    std::string where = current == &app ? "tidalix" : "tidalix " + FullName(current);
    // A lone "-" is not an option and is handled as an ordinary word.
    if (a.size() > 1 && a[0] == '-') {
      // Without a "=" find returns npos and substr keeps the whole word; "--machine=X" is looked
      // up as "--machine".
      std::string name = a.substr(0, a.find('='));
      const CLI::Option* o = current->get_option_no_throw(name);
      if (o == nullptr) return where + ": unknown option " + name + DidYouMean(name, OptionNames(current));
      // The value stands in the next word unless it was joined with "=". It must be stepped over,
      // or the X of "--machine X" would be reported as an unknown command.
      if (TakesValue(o) && a.find('=') == std::string::npos) ++i;  // its value
      continue;
    }
    std::vector<CLI::App*> commands = Commands(current);
    if (!commands.empty()) {
      CLI::App* next = nullptr;
      // check_name applies CLI11's own matching, aliases included, so a word the parser would
      // accept is not refused here.
      for (CLI::App* c : commands) next = c->check_name(a) ? c : next;
      if (next == nullptr) {
        std::string names;
        for (const std::string& n : CommandNames(current)) names += (names.empty() ? "" : ", ") + n;
        return where + ": unknown command \"" + a + "\"" + DidYouMean(a, CommandNames(current)) +
               " (commands: " + names + ")";
      }
      current = next;
      continue;
    }
    // Reached at a command without subcommands, where other words are positionals and pass
    // unchecked. Options before the first such word are still checked; from there on they are the
    // started program's.
    if (current->get_prefix_command()) break;  // the rest belongs to the program it runs
  }
  // An empty result means that no unknown word was found, not that the line is complete: a missing
  // subcommand or value is not noticed here.
  return "";
}

CLI::Option* Choice(CLI::Option* option, const std::vector<std::string>& choices) {
  // Recorded for the manual and the completion scripts, which need the single choices and not the
  // joined type name.
  ChoicesOf()[option] = choices;
  std::string list;
  for (const std::string& c : choices) list += (list.empty() ? "" : ", ") + c;
  std::string bar;
  for (const std::string& c : choices) bar += (bar.empty() ? "" : "|") + c;
  option->type_name(bar);
  // A transform and not a check, because it may change the value. The lambda holds copies of
  // `choices` and `list`, since it runs during parsing, after this function has returned.
  option->transform(CLI::Validator(
      [choices, list](std::string& value) -> std::string {
        for (const std::string& c : choices)
          if (EditDistance(value, c) == 0 && value.size() == c.size()) {
            // The listed spelling replaces what was typed, so later code can compare with the
            // strings in `choices` exactly. An empty return value tells CLI11 that the value is
            // accepted.
            value = c;
            return "";
          }
        return "\"" + value + "\" is not one of " + list + DidYouMean(value, choices);
      },
      "", ""));
  return option;
}

std::string AcceptedCodepages() {
  std::string list;
  // A `runStart` of 0 means that no run is open, which is free for this use because the search
  // starts at 1.
  unsigned runStart = 0, previous = 0;
  auto flush = [&] {
    // Three or more numbers in a row are written as a range, two as a pair, one alone: if 5, 6, 7,
    // 9, 10 and 12 were known, the list would read "5 to 7, 9, 10, 12".
    if (runStart == 0) return;
    if (!list.empty()) list += ", ";
    list += previous > runStart + 1 ? std::to_string(runStart) + " to " + std::to_string(previous)
            : previous > runStart   ? std::to_string(runStart) + ", " + std::to_string(previous)
                                    : std::to_string(runStart);
  };
  // The same upper limit as in the check of CodepageOption, so the list in its message leaves out
  // no number that the check would take.
  for (unsigned cp = 1; cp < 66000; ++cp) {
    if (!KnownCodepage(cp)) continue;
    if (runStart != 0 && cp == previous + 1) {
      previous = cp;
      continue;
    }
    flush();
    runStart = previous = cp;
  }
  // The last run is not followed by a further known number that would write it out, so it is
  // written here.
  flush();
  return list;
}

CLI::Option* CodepageOption(CLI::Option* option, bool allowDefault, const std::string& where) {
  option->type_name("N");
  option->check(
      [allowDefault, where](const std::string& value) -> std::string {
        char* end = nullptr;
        unsigned long cp = std::strtoul(value.c_str(), &end, 10);
        // A full match is needed: `end` must have reached the terminator, which refuses "1252x".
        // The minus sign is refused by hand because strtoul accepts it and wraps the number round.
        bool number = !value.empty() && *end == '\0' && value[0] != '-';
        // The limit is tested before the cast: where unsigned long has 64 bits, 4294968548 would
        // otherwise be cut down to 1252. A number too large for strtoul comes back as its maximum
        // and fails the same test. 0 passes only with `allowDefault`.
        if (number && ((allowDefault && cp == 0) || (cp < 66000 && KnownCodepage(static_cast<unsigned>(cp)))))
          return "";
        return "code page " + value + " is not one " + where + " knows; accepted: " + AcceptedCodepages();
      },
      "", "");
  return option;
}

void DescribeComputerTool(CLI::App& app) {
  // Replaces the name, description and footer set before. ManualPage takes its NAME and
  // DESCRIPTION texts from the same places, so a page made after this call carries these texts.
  app.description(
      "installs a product with its table-driven uninstaller on this computer, and packs and reads "
      "uninstallers");
  app.name("tidalix");
  app.footer(
      "\nTIDALIX.EXE works on the Windows computer it runs on: its folders, registry and shell. Placeholders such as "
      "{ProgramFiles} and {Fonts} are this computer's own folders.\n"
      "Run 'TIDALIX.EXE help COMMAND' for a command's options and examples. Exit status: 0 success, 1 failure, 64 a "
      "command line not understood.");
}

void Examples(CLI::App* command, const std::vector<std::string>& lines) {
  // The lines are kept apart from the footer because ManualPage sets them in its own layout. A
  // second call for the same command replaces both copies, and any other footer of the command is
  // lost.
  ExamplesOf()[command] = lines;
  std::string footer = "\nExamples:\n";
  for (const std::string& l : lines) footer += "  " + l + "\n";
  command->footer(footer);
}

bool HelpFor(CLI::App& app, const std::vector<std::string>& path, std::string* out, std::string* error) {
  CLI::App* current = &app;
  // Goes one level down per word; an empty path stays at the top and gives the general help. At
  // the first word that does not fit, `out` is left untouched.
  for (const std::string& word : path) {
    CLI::App* next = nullptr;
    for (CLI::App* c : Commands(current)) next = c->check_name(word) ? c : next;
    if (next == nullptr) {
      *error = "no command \"" + (FullName(current).empty() ? "" : FullName(current) + " ") + word + "\"" +
               DidYouMean(word, CommandNames(current));
      return false;
    }
    current = next;
  }
  // CLI11 puts the given prefix before the command's own name, so only the names above it are
  // needed: for "machine create" the prefix is "tidalix machine". The parent is null at the top,
  // which FullName accepts.
  std::string above = FullName(current->get_parent());
  *out = current == &app ? app.help() : current->help(above.empty() ? "tidalix" : "tidalix " + above);
  return true;
}

std::string ManualPage(CLI::App& app) {
  std::ostringstream m;
  m << ".TH TIDALIX 1 \"\" \"tidalix " << Version() << "\" \"User Commands\"\n";
  // Texts from the app go through Roff; the literals here are roff source already, and passing
  // them through it would print their requests as text.
  m << ".SH NAME\ntidalix \\- " << Roff(app.get_description()) << "\n";
  m << ".SH SYNOPSIS\n.B tidalix\n\\fICOMMAND\\fR [\\fIOPTIONS\\fR] [\\fIWORDS\\fR]\n.br\n.B tidalix "
       "help\n[\\fICOMMAND\\fR]\n";
  m << ".SH DESCRIPTION\n" << Roff(app.get_footer()) << "\n";
  m << ".SH COMMANDS\n";
  std::vector<CLI::App*> leaves;
  Leaves(&app, &leaves);
  for (CLI::App* c : leaves) {
    m << ".SS \"" << Roff(Usage(c)) << "\"\n" << Roff(c->get_description()) << "\n";
    for (const CLI::Option* o : c->get_options()) {
      // Options without a description are left out, as is --help, which CLI11 adds to the commands
      // by itself.
      if (o->get_description().empty() || o->check_lname("help")) continue;
      m << ".TP\n"
        << (o->get_positional() ? "\\fI" + o->get_name() + "\\fR" : "\\fB" + Roff(OptionSynopsis(o)) + "\\fR") << "\n"
        << Roff(o->get_description()) << "\n";
    }
    auto ex = ExamplesOf().find(c);
    if (ex != ExamplesOf().end()) {
      // Between .nf and .fi roff does not fill lines, so each example stays on its own line.
      m << ".PP\nExamples:\n.RS\n.nf\n";
      for (const std::string& l : ex->second) m << Roff(l) << "\n";
      m << ".fi\n.RE\n";
    }
  }
  m << ".SH ENVIRONMENT\n"
       ".TP\n.B TIDALIX_MACHINE\nthe machine of a command that names none with \\-\\-machine or as its first word\n"
       ".TP\n.B TIDALIX_ANSWERS\nthe scripted answers of the boxes, comma-separated: OK, CANCEL, YES, NO, YESALL, "
       "NOALL, ENTER, ESC, CLOSE\n"
       ".TP\n.B TIDALIX_TRANSCRIPT\na file that receives every box, dialog and broadcast as a JSON line\n";
  m << ".SH EXIT STATUS\n";
  for (const ExitStatus& s : ExitStatuses()) m << ".TP\n.B " << s.status << "\n" << Roff(s.meaning) << "\n";
  m << ".SH SEE ALSO\nREADME.md, docs/machine.md and docs/manifest.md of the Tidalix sources\n";
  return m.str();
}

namespace {

// What completion knows of the command tree, for every shell: the command paths ("/machine/create"),
// the words after each, and what an option's value is (fixed choices, a folder, a file).
struct CompletionModel {
  // A vector and not a map, so the scripts list the commands in tree order, the top with its empty
  // path first.
  std::vector<std::pair<std::string, std::string>> words;  // path -> words after it, blank-separated
  std::vector<std::string> paths;                          // every command path but the top
  // Keyed by the option's name alone, without its command: if two commands have an option of the
  // same name, they share one entry and the later one wins. Since blanks separate the choices, one
  // that contains a blank would be offered as two.
  std::map<std::string, std::string> choices;              // option -> its choices, blank-separated
  std::set<std::string> dirs, files;                       // options taking a folder / a file
};

CompletionModel ModelOf(CLI::App& app) {
  CompletionModel m;
  // Every command path, so that the words typed so far lead to the command being completed.
  std::vector<CLI::App*> all, stack = {&app};
  // A parent is handled before its children. These are pushed in reverse because the stack gives
  // back the last one first, so they come out in the order they were added.
  while (!stack.empty()) {
    CLI::App* a = stack.back();
    stack.pop_back();
    all.push_back(a);
    std::vector<CLI::App*> sub = Commands(a);
    stack.insert(stack.end(), sub.rbegin(), sub.rend());
  }
  auto slashPath = [](CLI::App* a) {
    // "machine create" becomes "/machine/create", a single shell word that can serve as a case
    // pattern. The top stays "".
    std::string p = FullName(a);
    for (char& c : p)
      if (c == ' ') c = '/';
    return p.empty() ? std::string() : "/" + p;
  };
  for (CLI::App* a : all) {
    // The scripts begin with an empty path and look for typed words that extend it, so the top is
    // not among the paths to find. It does get its entry in `words` below.
    if (a != &app) m.paths.push_back(slashPath(a));
    std::string w;
    for (const std::string& n : CommandNames(a)) w += (w.empty() ? "" : " ") + n;
    for (const std::string& n : OptionNames(a)) w += (w.empty() ? "" : " ") + n;
    m.words.emplace_back(slashPath(a), w);
  }
  // Values of options: choices where they are fixed, folders for a machine, files otherwise.
  for (CLI::App* a : all)
    for (const CLI::Option* o : a->get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
      // The word after a flag is not its value and is completed like any other.
      if (!TakesValue(o)) continue;
      // Only long names are recorded, so after a short option the scripts offer the ordinary words
      // of the command.
      for (const std::string& l : o->get_lnames()) {
        auto it = ChoicesOf().find(o);
        if (it != ChoicesOf().end()) {
          std::string w;
          for (const std::string& c : it->second) w += (w.empty() ? "" : " ") + c;
          m.choices["--" + l] = w;
        } else if (l == "machine") {
          m.dirs.insert("--" + l);
        } else {
          m.files.insert("--" + l);
        }
      }
    }
  return m;
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
  std::string r;
  for (const std::string& x : items) r += (r.empty() ? "" : separator) + x;
  return r;
}
// The items come out sorted, as the set holds them, so the script does not depend on the order in
// which options were added.
std::string Joined(const std::set<std::string>& items, const char* separator) {
  return Joined(std::vector<std::string>(items.begin(), items.end()), separator);
}

}  // namespace

std::string BashCompletion(CLI::App& app) {
  CompletionModel m = ModelOf(app);
  std::ostringstream b;
  b << "# bash completion for tidalix, made by tidalix completion bash\n"
       "_tidalix() {\n"
       "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} path= i\n"
       "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
       "    case \"$path/${COMP_WORDS[i]}\" in\n";
  // The loop in the script adds a typed word to the path only if the result is a known command
  // path. Options and their values match nothing and leave it as it is, so "machine --x y create"
  // still leads to "/machine/create".
  b << "      " << Joined(m.paths, "|") << ") path=$path/${COMP_WORDS[i]} ;;\n    esac\n  done\n";
  b << "  case $prev in\n";
  // Choices are written before folders and files. A shell takes the first pattern that fits, so an
  // option name that is in several of these groups is completed with its choices.
  for (const auto& [name, words] : m.choices)
    b << "    " << name << ") COMPREPLY=($(compgen -W '" << words << "' -- \"$cur\")); return ;;\n";
  // Without names the line would have an empty pattern, which is a syntax error in bash, so it is
  // left out.
  if (!m.dirs.empty()) b << "    " << Joined(m.dirs, "|") << ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
  if (!m.files.empty()) b << "    " << Joined(m.files, "|") << ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  b << "  esac\n  local words\n  case $path in\n";
  // The path is quoted because that of the top is empty and still needs a pattern.
  for (const auto& [path, words] : m.words) b << "    '" << path << "') words='" << words << "' ;;\n";
  // File names are offered only when no command or option fits and the word does not start with a
  // dash.
  b << "  esac\n"
       "  COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
       "  if [[ ${#COMPREPLY[@]} -eq 0 && $cur != -* ]]; then COMPREPLY=($(compgen -f -- \"$cur\")); fi\n"
       "}\n"
       "complete -o filenames -F _tidalix tidalix\n";
  return b.str();
}

std::string ZshCompletion(CLI::App& app) {
  CompletionModel m = ModelOf(app);
  std::ostringstream z;
  // `path` is zsh's own array of PATH: the command path is `cmd` here.
  z << "#compdef tidalix\n"
       "# zsh completion for tidalix, made by tidalix completion zsh\n"
       "_tidalix() {\n"
       "  local cmd= i\n"
       "  for ((i = 2; i < CURRENT; i++)); do\n"
       "    case \"$cmd/${words[i]}\" in\n";
  // In zsh `words` counts from 1 and its first element is the program, so this loop starts at 2
  // where the bash one starts at 1.
  z << "      " << Joined(m.paths, "|") << ") cmd=$cmd/${words[i]} ;;\n    esac\n  done\n";
  z << "  case ${words[CURRENT-1]} in\n";
  for (const auto& [name, words] : m.choices) z << "    " << name << ") compadd -- " << words << "; return ;;\n";
  if (!m.dirs.empty()) z << "    " << Joined(m.dirs, "|") << ") _files -/; return ;;\n";
  if (!m.files.empty()) z << "    " << Joined(m.files, "|") << ") _files; return ;;\n";
  z << "  esac\n  local -a next\n  case $cmd in\n";
  // The words stand unquoted between the parentheses, so zsh splits them into the elements of the
  // array.
  for (const auto& [path, words] : m.words) z << "    '" << path << "') next=(" << words << ") ;;\n";
  // compadd succeeds if it added a match, and the function then returns; otherwise files are
  // offered, unless the word starts with a dash.
  z << "  esac\n"
       "  compadd -a next && return\n"
       "  [[ ${words[CURRENT]} == -* ]] || _files\n"
       "}\n"
       "_tidalix \"$@\"\n";
  return z.str();
}

std::string FishCompletion(CLI::App& app) {
  CompletionModel m = ModelOf(app);
  std::ostringstream f;
  // `typed` holds the words before the cursor with the program first, so the path is built from
  // the second on, and the last one is the option whose value may be wanted.
  f << "# fish completion for tidalix, made by tidalix completion fish\n"
       "function __tidalix_complete\n"
       "    set -l typed (commandline -opc)\n"
       "    set -l cmd ''\n"
       "    for w in $typed[2..-1]\n"
       "        switch \"$cmd/$w\"\n"
       "            case";
  // Patterns of a fish case are separated by blanks and not by "|", so Joined is not used here.
  for (const std::string& p : m.paths) f << " '" << p << "'";
  f << "\n                set cmd \"$cmd/$w\"\n"
       "        end\n"
       "    end\n"
       "    switch \"$typed[-1]\"\n";
  for (const auto& [name, words] : m.choices)
    f << "        case '" << name << "'\n            printf '%s\\n' " << words << "\n            return\n";
  if (!m.dirs.empty()) {
    f << "        case";
    for (const std::string& d : m.dirs) f << " '" << d << "'";
    f << "\n            __fish_complete_directories (commandline -ct)\n            return\n";
  }
  if (!m.files.empty()) {
    f << "        case";
    for (const std::string& d : m.files) f << " '" << d << "'";
    f << "\n            __fish_complete_path (commandline -ct)\n            return\n";
  }
  f << "    end\n"
       "    set -l next\n"
       "    switch \"$cmd\"\n";
  for (const auto& [path, words] : m.words)
    f << "        case '" << path << "'\n            set next " << words << "\n";
  // fish does not filter `next` itself, so the words that start with the current one are picked by
  // string match. The -f of the last line turns off fish's own file completion, which is why the
  // function asks for paths itself when nothing matches.
  f << "    end\n"
       "    set -l cur (commandline -ct)\n"
       "    set -l matching (string match -- \"$cur*\" $next)\n"
       "    if test (count $matching) -gt 0\n"
       "        printf '%s\\n' $matching\n"
       "    else if not string match -q -- '-*' \"$cur\"\n"
       "        __fish_complete_path \"$cur\"\n"
       "    end\n"
       "end\n"
       "complete -c tidalix -f -a '(__tidalix_complete)'\n";
  return f.str();
}

}  // namespace tidalix
