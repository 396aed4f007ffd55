// SPDX-License-Identifier: MIT
// `tidalix try MANIFEST`: the installer author's loop in one command. On a fresh machine (or the
// one named), it installs the product, runs its uninstaller as the list of programs does with the
// answers given (ENTER, the default button, for every box unless told otherwise), waits for the
// self-deletion, restarts the machine, and compares what is left with the machine before the
// install: every difference is a leftover, explained from the machine's log where it can be, and
// one that no --allow pattern names makes the exit status 3. With --wine, the report shows each
// box as the Windows build draws it: the same install and uninstall on a fresh Wine prefix
// (scripts/wine-try.sh), where Wine and the Windows build are there.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/core/machine.h"
#include "platform/core/reboot.h"
#include "platform/kernel32/process_log.h"
#include "platform/user32/screen.h"
#include "tools/tidalix/block.h"
#include "tools/tidalix/cli.h"
#include "tools/tidalix/commands.h"
#include "tools/tidalix/computer.h"
#include "tools/tidalix/label_fit.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/run_program.h"
#include "tools/tidalix/snapshot.h"
#include "tools/tidalix/uninstall_log.h"

namespace tidalix {
namespace {

std::string Fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Whether `text` matches `pattern`: "*" any run of characters, "?" one byte, everything else
// itself (brackets and backslashes too, so that paths and keys are written as they are shown).
bool Glob(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool ProcessGone(long pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return true;
  // A process that ended but was not yet reaped is gone as far as the machine is concerned.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

// Waits until every process the program `parent` started (the machine's record of process
// creations: "PID create PARENT") has ended, 30 seconds at most; false when one still runs.
bool WaitForChildren(long parent) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    bool done = true;
    std::ifstream in(platform::PriorityLogPath());
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      long pid = 0, by = 0;
      std::string what;
      if (words >> pid >> what >> by && what == "create" && by == parent) done = done && ProcessGone(pid);
    }
    if (done) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The boxes of the same uninstall as the Windows build shows them on Wine.
struct WineBoxes {
  bool ran = false;
  std::string why;                // why Wine did not run, or what went wrong
  RunLog run;                     // the boxes as ANSWER.EXE recorded them
  std::vector<std::string> pngs;  // the picture of each box (its PNG file's bytes), by index
};

std::string Base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    r += digits[(n >> 18) & 63];
    r += digits[(n >> 12) & 63];
    r += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    r += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return r;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The last non-empty line of a text.
std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);  // npos + 1: the whole text
}

// Installs the product and uninstalls it with the same answers on a fresh Wine prefix, through
// scripts/wine-try.sh of the source tree (TIDALIX_SOURCE, else the one this tidalix was built in).
WineBoxes RunOnWine(const std::string& manifestPath, const Manifest& manifest, const std::string& platformName,
                    const std::string& answers) {
  WineBoxes w;
  const char* source = std::getenv("TIDALIX_SOURCE");
  std::string root = source && *source ? source : ToolBinDir() + "/../..";
  std::string script = root + "/scripts/wine-try.sh";
  if (::access(script.c_str(), R_OK) != 0) {
    w.why = "scripts/wine-try.sh is not there (" + script + "); set TIDALIX_SOURCE to the source tree";
    return w;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string out = std::string(tmp && *tmp ? tmp : "/tmp") + "/tidalix-wine-XXXXXX";
  if (::mkdtemp(out.data()) == nullptr) {
    w.why = "no temporary folder can be made in " + out;
    return w;
  }
  std::string log = out + "/wine.log";
  std::vector<std::string> argv = {"/bin/bash", script, out, manifestPath, manifest.product, platformName};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("TIDALIX_ANSWERS=", 0) != 0) env.push_back(*e);
  env.push_back("TIDALIX_ANSWERS=" + answers);
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0)
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  posix_spawn_file_actions_destroy(&actions);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code != 0) {
    std::string said = LastLine(ReadWhole(log));
    w.why = code == 77 ? said
                       : "the road on Wine failed (" + (said.empty() ? "status " + std::to_string(code) : said) + ")";
  } else {
    std::vector<std::string> lines;
    std::ifstream in(out + "/transcript.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    w.run = ReadRunLog(lines);
    w.ran = true;
    for (const LogBox& b : w.run.boxes)
      w.pngs.push_back(b.picture.find('/') == std::string::npos && !b.picture.empty() ? ReadWhole(out + "/" + b.picture)
                                                                                      : "");
  }
  std::error_code ec;
  std::filesystem::remove_all(out, ec);
  return w;
}

struct Leftover {
  Change change;
  std::string why;
  bool allowed = false;
};

// Why a difference is there, from what the uninstall did.
// What the restart itself leaves on the 95 family: WININIT.INI, carried out, kept as WININIT.BAK.
bool LeftByRestart(const Change& c) {
  const platform::MachineConfig* m = platform::CurrentMachine();
  return !c.registry && c.sign != '-' && !m->nt && Fold(c.entry) == Fold(m->windows + "\\WININIT.BAK");
}

std::string Explain(const Change& c, const Snapshot& before, const RunLog& run, const Manifest& manifest) {
  if (LeftByRestart(c)) return "the restart keeps the WININIT.INI it carried out as WININIT.BAK, as Windows 95 does";
  if (c.sign == '-') return "it was there before the install and is gone";
  if (c.sign == '~')
    return c.registry ? "its value differs from before the install" : "it differs from before the install";
  // Answered Cancel (or No) at the confirmation: the uninstall stopped before it removed anything.
  if (run.outcomes.empty() && run.boxes.size() == 1 && !run.boxes[0].failed && run.boxes[0].answerWord != "OK")
    return "the uninstall was not confirmed (answered " + run.boxes[0].answer + "), so it removed nothing";
  if (!c.registry) {
    bool folder = !c.entry.empty() && c.entry.back() == '\\';
    std::string path = folder ? c.entry.substr(0, c.entry.size() - 1) : c.entry;
    if (const LogOutcome* o = FindOutcome(run, folder ? "folder" : "file", path); o != nullptr && !o->removed)
      return o->missing ? "it was not there when the uninstaller went to remove it" : "kept: " + o->reason;
    return folder ? "no folder removal of the uninstaller named it: no file of its block lies in it"
                  : "the uninstaller's block does not list it";
  }
  bool value = c.entry.find("] ") != std::string::npos;
  std::string key = value ? c.entry.substr(0, c.entry.find("] ") + 1) : c.entry;
  if (value && before.registry.count(key))
    return "a value in a key that was there before the install: the uninstaller removes whole keys, not single values";
  std::string path = key.substr(1, key.size() - 2);
  if (const LogOutcome* o = FindOutcome(run, "key", path); o != nullptr && !o->removed) return "kept: " + o->reason;
  // A key the manifest keeps, or one made above it.
  for (const ManifestKey& k : manifest.registry) {
    if (k.removeOnUninstall) continue;
    std::string kept = Fold(RootName(k.rootValue) + "\\" + k.subkey), here = Fold(path);
    if (kept == here || kept.rfind(here + "\\", 0) == 0)
      return std::string("the manifest keeps ") + (kept == here ? "it" : "a key below it") +
             " (\"removeOnUninstall\": false), so the block does not list it";
  }
  // A key the install made on the way to a listed one: the block lists only what the product
  // owns, and a key above it may be another's.
  for (const ManifestKey& k : manifest.registry) {
    std::string listed = RootName(k.rootValue) + "\\" + k.subkey;
    if (k.removeOnUninstall && Fold(listed).rfind(Fold(path) + "\\", 0) == 0)
      return "made by the install as the parent of " + listed +
             "; list it under `registry` if the product owns it (or give that key \"ownedParents\")";
  }
  return "no key of the uninstaller's block holds it";
}

std::string Html(const std::string& text) {
  std::string r;
  for (char c : text) {
    switch (c) {
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '&': r += "&amp;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

// A frame as the terminal draws it, without its attributes.
std::string PlainFrame(const LogBox& b) {
  std::vector<platform::user32::BoxButton> buttons;
  int focus = 0;
  for (size_t i = 0; i < b.buttons.size(); ++i) {
    buttons.push_back({b.buttons[i], static_cast<int>(i)});
    if (b.buttons[i] == b.answer) focus = static_cast<int>(i);
  }
  platform::user32::BoxLook look;
  look.columns = 66;
  look.attributes = false;
  look.icon = platform::user32::IconOfStyle(b.style);
  std::string frame = platform::user32::DrawBox(b.caption, b.text, buttons, focus, look), plain;
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] == '\x1b' && i + 1 < frame.size() && frame[i + 1] == '[') {
      i += 2;
      while (i < frame.size() && !(frame[i] >= '@' && frame[i] <= '~')) ++i;
      continue;
    }
    if (frame[i] != '\r') plain += frame[i];
  }
  return plain;
}

// The boxes: as Wine drew them where the Windows build ran there, else as the terminal draws them.
std::string HtmlBoxes(const RunLog& run, const WineBoxes* wine) {
  std::string h;
  if (wine != nullptr && wine->ran) {
    h += "<h2>The boxes, as the Windows build draws them on Wine</h2>\n";
    if (wine->run.boxes.size() != run.boxes.size())
      h += "<p class=\"bad\">Wine showed " + std::to_string(wine->run.boxes.size()) +
           " boxes where the machine showed " + std::to_string(run.boxes.size()) + "</p>\n";
    for (size_t i = 0; i < wine->run.boxes.size(); ++i) {
      const LogBox& b = wine->run.boxes[i];
      std::string alt = Html(b.caption + ": " + b.text);
      h += "<div class=\"box\">";
      h += wine->pngs[i].empty()
               ? "<pre>(no picture) " + alt + "</pre>"
               : "<img src=\"data:image/png;base64," + Base64(wine->pngs[i]) + "\" alt=\"" + alt + "\">";
      h += "<br>answered: " + Html(b.failed ? "not answered (the box failed)" : b.answer) + "</div>\n";
    }
    return h;
  }
  h += "<h2>The boxes, as the terminal draws them</h2>\n";
  if (wine != nullptr) h += "<p>Not drawn by the Windows build: " + Html(wine->why) + ".</p>\n";
  for (const LogBox& b : run.boxes)
    h += "<div class=\"box\"><pre>" + Html(PlainFrame(b)) +
         "</pre>answered: " + Html(b.failed ? "not answered (the box failed)" : b.answer) + "</div>\n";
  return h;
}

void WriteHtml(const std::string& file, const std::string& title, const RunLog& run, const WineBoxes* wine,
               const Snapshot& installed, const std::vector<Change>& installDiff,
               const std::vector<Leftover>& leftovers, int status, std::string* error) {
  std::string h = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + Html(title) +
                  "</title>\n<style>body{font-family:sans-serif;margin:2em}pre{background:#f4f4f4;padding:.6em;"
                  "overflow-x:auto}.box{display:inline-block;margin:.3em;vertical-align:top}.bad{color:#a00}"
                  ".ok{color:#070}td{padding:0 .6em;vertical-align:top;font-family:monospace}</style></head><body>\n";
  h += "<h1>" + Html(title) + "</h1>\n";
  size_t unexpected = 0;
  for (const Leftover& l : leftovers) unexpected += l.allowed ? 0 : 1;
  h += std::string("<p class=\"") + (status == 0 ? "ok" : "bad") + "\">" + std::to_string(leftovers.size()) +
       " left behind, " + std::to_string(unexpected) + " not allowed; exit status " + std::to_string(status) + "</p>\n";
  h += "<h2>Left behind</h2>\n<table>\n";
  if (leftovers.empty()) h += "<tr><td>nothing: the machine is as it was before the install</td></tr>\n";
  for (const Leftover& l : leftovers)
    h += "<tr><td class=\"" + std::string(l.allowed ? "ok" : "bad") + "\">" + Html(ChangeLine(l.change)) + "</td><td>" +
         Html(l.why) + (l.allowed ? " (allowed)" : "") + "</td></tr>\n";
  h += "</table>\n" + HtmlBoxes(run, wine);
  h += "<h2>What the uninstaller did</h2>\n<pre>";
  for (const std::string& l : run.readable) h += Html(l) + "\n";
  h += "</pre>\n<h2>The machine after the install: its files</h2>\n<pre>";
  for (const auto& [path, what] : installed.files) h += Html(path) + (what == "folder" ? "" : "  " + Html(what)) + "\n";
  h += "</pre>\n<h2>What the install changed in the registry</h2>\n<pre>";
  for (const Change& c : installDiff)
    if (c.registry) h += Html(ChangeLine(c)) + "\n";
  h += "</pre>\n</body></html>\n";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << h;
  out.close();
  if (!out) *error = file + ": cannot be written";
}

}  // namespace

int TryCommand(const std::string& manifestPath, const TryOptions& o) {
  Manifest manifest;
  std::string error;
  if (!LoadManifest(manifestPath, &manifest, &error)) {
    std::fprintf(stderr, "tidalix try: %s: %s\n", manifestPath.c_str(), error.c_str());
    return kExitFailed;
  }
  // The machine: the one named, or a fresh one that goes when the try is over.
  std::string dir = o.machine;
  bool fresh = dir.empty();
  if (fresh) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tidalix-try-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "tidalix try: no temporary folder can be made in %s\n", pattern.c_str());
      return kExitFailed;
    }
    dir = pattern + "/machine";
    platform::MachineOptions mo;
    mo.nt = o.platform != "95";
    mo.codepage = o.codepage;
    mo.binDir = ToolBinDir();
    mo.language = o.language;
    if (!platform::CreateMachine(dir, mo, &error)) {
      std::fprintf(stderr, "tidalix try: %s\n", error.c_str());
      return kExitFailed;
    }
  }
  auto cleanUp = [&] {
    if (fresh && !o.keep) {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(dir).parent_path(), ec);
    }
  };
  if (!OpenMachine(dir, &error)) {
    std::fprintf(stderr, "tidalix try: %s\n", error.c_str());
    cleanUp();
    return kExitFailed;
  }
  const platform::MachineConfig* m = platform::CurrentMachine();
  std::printf("tidalix try: %s (%s) on %s machine %s (%s, code page %u)\n", manifest.product.c_str(),
              manifestPath.c_str(), fresh ? "a fresh" : "the", dir.c_str(), m->nt ? "nt" : "95", m->codepage);
  WarnOfLabelsThatDoNotFit(manifest, m->language);

  Snapshot before, installed, after;
  if (!TakeSnapshot(&before, &error)) {
    std::fprintf(stderr, "tidalix try: %s\n", error.c_str());
    cleanUp();
    return kExitFailed;
  }
  std::printf("\n== install\n");
  std::fflush(stdout);
  if (int s = InstallCommand(manifestPath, dir); s != 0) {
    cleanUp();
    return s;
  }
  TakeSnapshot(&installed, &error);

  std::string program;
  std::vector<std::string> args;
  if (!ProductUninstaller(manifest.product, &program, &args, &error)) {
    std::fprintf(stderr, "tidalix try: %s\n", error.c_str());
    cleanUp();
    return kExitFailed;
  }
  std::string answers = o.answers;
  std::string shown = answers.empty() ? "ENTER (the default button) for every box" : answers;
  if (answers.empty())
    for (int i = 0; i < 64; ++i) answers += i ? ",ENTER" : "ENTER";
  std::printf("\n== uninstall: %s, answering %s\n", ToUtf8(program, m->codepage).c_str(), shown.c_str());
  std::fflush(stdout);
  setenv("TIDALIX_ANSWERS", answers.c_str(), 1);
  std::vector<std::string> lines;
  int uninstallStatus = RunProgramLogged(program, args, "try", &lines);
  unsetenv("TIDALIX_ANSWERS");
  RunLog run = ReadRunLog(lines);
  for (const std::string& l : run.readable) std::printf("  %s\n", l.c_str());
  std::printf("  the uninstaller ended with status %d\n", uninstallStatus);
  // The batch file that deletes the uninstaller works on after it has exited.
  long uninstaller = 0;
  if (!lines.empty()) uninstaller = nlohmann::json::parse(lines[0], nullptr, false).value("process", 0L);
  if (uninstaller != 0 && !WaitForChildren(uninstaller))
    std::printf("  what the uninstaller started was still running after 30 seconds\n");

  std::printf("\n== restart\n");
  std::string report;
  if (!platform::RebootMachine(&report, &error)) {
    std::fprintf(stderr, "tidalix try: the restart failed: %s\n", error.c_str());
    cleanUp();
    return kExitFailed;
  }
  std::printf("%s", report.empty() ? "  nothing was pending\n" : "");
  for (size_t start = 0; start < report.size();) {
    size_t end = report.find('\n', start);
    std::printf("  %s\n", report.substr(start, end - start).c_str());
    start = end == std::string::npos ? report.size() : end + 1;
  }

  if (!TakeSnapshot(&after, &error)) {
    std::fprintf(stderr, "tidalix try: %s\n", error.c_str());
    cleanUp();
    return kExitFailed;
  }
  std::vector<Leftover> leftovers;
  for (const Change& c : Diff(before, after)) {
    Leftover l{c, Explain(c, before, run, manifest), LeftByRestart(c)};
    for (const std::string& pattern : o.allow) {
      std::string entry = c.entry + (c.registry && c.entry.find("] ") != std::string::npos ? "=" + c.after : "");
      l.allowed = l.allowed || Glob(Fold(pattern), Fold(c.entry)) || Glob(Fold(pattern), Fold(entry));
    }
    leftovers.push_back(l);
  }
  std::printf("\n== left behind, against the machine before the install\n");
  if (leftovers.empty()) std::printf("  nothing: the machine is as it was\n");
  size_t unexpected = 0;
  for (const Leftover& l : leftovers) {
    std::printf("%s\n      %s%s\n", ChangeLine(l.change).c_str(), l.why.c_str(), l.allowed ? " (allowed)" : "");
    unexpected += l.allowed ? 0 : 1;
  }
  std::string problem = FailedBoxReport(run, "tidalix try " + manifestPath + " --answers ...");
  int status = !problem.empty() ? kExitUnanswered : unexpected > 0 ? kExitLeftovers : kExitOk;
  std::printf("\n== result: %zu left behind, %zu not allowed: exit status %d\n", leftovers.size(), unexpected, status);
  for (const Leftover& l : leftovers)
    if (!l.allowed) {
      std::string shown = l.change.entry;
      if (size_t value = shown.find("] "); value != std::string::npos) shown.erase(value + 1);
      std::printf(
          "  (name what you expect with --allow PATTERN, * and ? over the path or key as shown, such as "
          "--allow '%s*')\n",
          shown.c_str());
      break;
    }
  std::fflush(stdout);
  if (!problem.empty()) std::fprintf(stderr, "tidalix try: %s", problem.c_str());
  if (!o.html.empty()) {
    WineBoxes wine;
    if (o.wine) {
      std::printf("\n== the same uninstall on Wine, for the report's pictures of the boxes\n");
      std::fflush(stdout);
      wine = RunOnWine(manifestPath, manifest, m->nt ? "nt" : "95", answers);
      if (wine.ran) std::printf("  %zu boxes drawn by the Windows build\n", wine.pngs.size());
      else std::printf("  not on Wine: %s\n", wine.why.c_str());
    }
    std::string htmlError;
    WriteHtml(o.html, "tidalix try: " + manifest.product, run, o.wine ? &wine : nullptr, installed,
              Diff(before, installed), leftovers, status, &htmlError);
    if (!htmlError.empty()) {
      std::fprintf(stderr, "tidalix try: %s\n", htmlError.c_str());
      status = status == 0 ? kExitFailed : status;
    } else {
      std::printf("the report: %s\n", o.html.c_str());
    }
  }
  if (fresh && o.keep) std::printf("the machine stays: %s\n", dir.c_str());
  cleanUp();
  return status;
}

}  // namespace tidalix
