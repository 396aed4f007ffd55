// SPDX-License-Identifier: MIT
// The command interpreter: runs batch lines through the parser and the built-in commands.
#include "platform/cmd/interpreter.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/cmd/parser.h"
#include "platform/core/hostcalls.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "windows.h"

// Runs batch text one line at a time, taken from a file of the machine or from a single command
// line; both entry points end in RunBatchText, which hands the split lines to a Runner. For each
// line the Runner expands variables, parses, echoes, and runs the resulting chain of commands,
// whose success or failure decides which later ones run. A goto only notes its label, and the main
// loop moves once the chain has stopped. Output goes through Say into the innermost active
// capture, or else to the session, which also carries the echo state and error level between
// lines.
extern char** environ;

namespace cmd {
namespace {

// Changes ASCII letters only, so bytes above 0x7F stay as they are whatever the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Environment names match without regard to case, as on Windows.
std::optional<std::string> LookupVariable(const std::string& name) {
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // The lengths are compared first, so PATH does not match an entry for PATHEXT. The first equal
    // sign ends the name, and later ones belong to the value.
    if (!eq || static_cast<size_t>(eq - *e) != name.size()) continue;
    if (platform::EqualNoCase(std::string(*e, name.size()), name)) return std::string(eq + 1);
  }
  return std::nullopt;
}

// Where a command's output goes: the session's streams, a file, or nowhere (the left side of
// a pipe, whose reader takes no input here).
struct Streams {
  std::string out, err;
};

// In pass-through mode a write may take only part of the text, so the loop goes on from there; an
// error or a write of nothing ends it. Otherwise the text collects in the session.
void Emit(Session* s, int fd, const std::string& text) {
  if (text.empty()) return;
  if (s->passThrough) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t w = write(fd, text.data() + done, text.size() - done);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
  } else {
    (fd == 2 ? s->err : s->out) += text;
  }
}

// Writes redirected output to a file of the machine through the stand-in.
bool WriteToFile(const Redirection& r, const std::string& text) {
  // CREATE_ALWAYS empties an existing file. OPEN_ALWAYS keeps its contents, which is why appending
  // has to move to the end first.
  HANDLE h = CreateFileA(r.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         r.append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (r.append) SetFilePointer(h, 0, nullptr, FILE_END);
  DWORD written = 0;
  // Empty text skips the write, but the file has been created or emptied by then, so a silent
  // command still leaves an empty file.
  BOOL ok = text.empty() || WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == text.size();
}

// Used for messages only, so a path that cannot be resolved is shown as it was typed.
std::string FullPath(const std::string& path) {
  platform::ResolvedPath r;
  if (platform::ResolvePath(path.c_str(), &r) == 0) return r.windows;
  return path;
}

// The interpreter's text for a failed file operation.
std::string FileError(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_DIR_NOT_EMPTY: return "The directory is not empty.";
    case ERROR_DIRECTORY: return "The directory name is invalid.";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
    default: return "The system cannot carry out the command (error " + std::to_string(e) + ").";
  }
}

// Control flow is kept in two members: a non-empty jump_ means a goto is waiting, and exit_ means
// the batch is over. RunChain stops on either, also inside the body of an if, so the rest of the
// line is skipped.
class Runner {
 public:
  Runner(const std::vector<std::string>& lines, Session* s) : lines_(lines), s_(s) {}

  int Run() {
    size_t pc = 0;
    while (pc < lines_.size() && !exit_) {
      // The position moves on before the line runs, so a line without a jump falls through to the
      // next; the old index is kept for the label search.
      size_t here = pc++;
      // Expansion comes before parsing, so text from a variable is parsed as part of the line.
      const std::string expanded = ExpandLine(lines_[here], s_->args, LookupVariable);
      Line line = ParseLine(expanded);
      if (line.isLabel) continue;
      if (line.text.empty()) continue;
      // Echoed before the syntax check and before the chain runs, so a bad line is still shown and
      // "echo off" hides only the lines after it.
      if (s_->echo && !line.quiet) Emit(s_, 1, "\r\n" + platform::CurrentDirectory() + ">" + line.text + "\r\n");
      if (line.syntaxError) {
        Say(2, "The syntax of the command is incorrect.\r\n");
        continue;
      }
      // A label left over from an earlier jump would stop the next chain before its first command.
      jump_.clear();
      RunChain(line.chain);
      if (!jump_.empty()) {
        size_t target;
        if (!FindLabel(jump_, here, &target)) {
          // FindLabel also fails for "goto :eof" on NT, after setting exit_; that is a normal end
          // and prints nothing.
          if (!exit_) Say(2, "The system cannot find the batch label specified - " + jump_ + "\r\n");
          break;
        }
        // A jump back is a retry loop: give the processor away for about a millisecond.
        if (target <= here) {
          timespec pause{0, 1000000};
          nanosleep(&pause, nullptr);
        }
        // The target is the line after the label, so a label on the last line ends the batch.
        pc = target;
      }
    }
    return s_->errorLevel;
  }

  // Returns the result of the last command that ran. A skipped command leaves the result alone, so
  // in "del x && echo a || echo b" a failed del skips the first echo and still runs the second.
  bool RunChain(const Chain& chain) {
    bool ok = true;
    for (size_t i = 0; i < chain.commands.size() && jump_.empty() && !exit_; ++i) {
      if (i > 0) {
        Joint j = chain.joints[i - 1];
        if ((j == Joint::IfSuccess && !ok) || (j == Joint::IfFailure && ok)) continue;
      }
      // Only the command left of the pipe sign is marked, as its output is what gets dropped.
      bool piped = i + 1 < chain.commands.size() && chain.joints[i] == Joint::Pipe;
      ok = RunCommand(chain.commands[i], piped);
    }
    return ok;
  }

 private:
  void Say(int fd, const std::string& text) {
    if (sink_) (fd == 2 ? sink_->err : sink_->out) += text;
    else Emit(s_, fd, text);
  }

  bool FindLabel(const std::string& name, size_t from, size_t* target) {
    std::string want = name;
    if (!want.empty() && want[0] == ':') want.erase(0, 1);
    if (s_->nt && Lower(want) == "eof") {
      exit_ = true;
      return false;
    }
    // Searched from the line after the goto to the end, then from the start.
    for (size_t k = 0; k < lines_.size(); ++k) {
      // With 10 lines and the goto on index 7 the order is 8, 9, 0 and on to 7, so of two equal
      // labels the next one after the goto wins.
      size_t at = (from + 1 + k) % lines_.size();
      // Labels are parsed from the raw line, without expanding variables.
      Line l = ParseLine(lines_[at]);
      if (l.isLabel && platform::EqualNoCase(l.label, want)) {
        *target = at + 1;
        return true;
      }
    }
    return false;
  }

  bool RunCommand(const Command& c, bool piped) {
    // Input that cannot be found stops the command before it runs.
    for (const Redirection& r : c.redirections) {
      if (r.fd == 0 && GetFileAttributesA(r.target.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Say(2, "The system cannot find the file specified.\r\n");
        return false;
      }
    }
    Streams captured;
    // Commands nest, since an if runs its body through RunChain and so comes back here; the
    // enclosing capture must be restored afterwards.
    Streams* outer = sink_;
    bool redirected = piped;
    for (const Redirection& r : c.redirections) redirected |= r.fd != 0;
    if (redirected) sink_ = &captured;
    bool ok = Builtin(c);
    // Restored before the files are written, so error messages and text that was not redirected go
    // to the enclosing output.
    sink_ = outer;
    if (!redirected) return ok;
    std::string out = captured.out, err = captured.err;
    for (const Redirection& r : c.redirections) {
      if (r.fd == 0) continue;
      std::string& text = r.fd == 2 ? err : out;
      if (!WriteToFile(r, text)) {
        Say(2, FileError(GetLastError()) + "\r\n");
        ok = false;
      }
      // Cleared so that text meant for the file is not also sent to the enclosing output below.
      text.clear();
    }
    if (piped) out.clear();  // the reader of a pipe takes no input here
    Say(1, out);
    Say(2, err);
    return ok;
  }

  bool Builtin(const Command& c) {
    std::string name = Lower(c.name);
    if (c.isIf) return If(c);
    if (name == "rem") return true;
    if (name == "echo") return Echo(c);
    if (name == "cls") {
      Say(1, "\f");  // a form feed, as the interpreter writes when its output is not a console
      return true;
    }
    if (name == "goto") {
      if (c.args.empty()) {
        Say(2, "No batch label specified to GOTO command.\r\n");
        return false;
      }
      // Only records the label; Run looks it up after the chain has stopped.
      jump_ = c.args[0];
      return true;
    }
    if (name == "del" || name == "erase") return Delete(c);
    if (name == "rmdir" || name == "rd") return RemoveFolder(c);
    if (s_->nt)
      Say(2, "'" + c.name +
                 "' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n");
    else Say(1, "Bad command or file name\r\n");
    // Only an unknown command sets the error level; a failed del or rmdir shows in the return
    // value alone.
    s_->errorLevel = s_->nt ? 9009 : 1;
    return false;
  }

  bool Echo(const Command& c) {
    std::string rest = c.rest;
    // A mark right after the name forces plain text: "echo." prints an empty line, and "echo.on"
    // prints "on" instead of switching echo.
    bool mark = !rest.empty() && std::string(".:/\\(+[]").find(rest[0]) != std::string::npos;
    if (mark) {
      Say(1, rest.substr(1) + "\r\n");
      return true;
    }
    // One delimiter after the name is not part of the text.
    if (!rest.empty()) rest.erase(0, 1);
    // The trimmed lower-case copy only decides what is meant; the text printed keeps its case and
    // spaces.
    std::string trimmed = Lower(rest);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.erase(0, 1);
    if (trimmed.empty()) {
      Say(1, s_->echo ? "ECHO is on.\r\n" : "ECHO is off.\r\n");
    } else if (trimmed == "off" || trimmed == "on") {
      s_->echo = trimmed == "on";
    } else {
      Say(1, rest + "\r\n");
    }
    return true;
  }

  bool If(const Command& c) {
    if (c.condition.empty() || !c.body) {
      Say(2, "The syntax of the command is incorrect.\r\n");
      return false;
    }
    bool holds;
    if (c.condition == "exist") {
      // Whether the folder lists the name, as a directory search tells: a file deleted while
      // still open keeps its name until its last handle closes.
      // NUL is a device in every folder: "FOLDER\NUL" exists exactly when FOLDER is a folder.
      platform::ResolvedPath r;
      std::string operand = c.operand;
      // The operand must be longer than "\NUL" itself. "C:\TEMP\NUL" is cut to "C:\TEMP", which
      // then has to be a folder.
      bool device = operand.size() > 4 && platform::EqualNoCase(operand.substr(operand.size() - 4), "\\NUL");
      if (device) operand.resize(operand.size() - 4);
      holds = platform::ResolvePath(operand.c_str(), &r) == 0 && r.exists && (!device || r.isDirectory);
    } else {
      char* end = nullptr;
      long n = std::strtol(c.operand.c_str(), &end, 10);
      // The whole operand must be a number, so "12x" is refused like an empty one.
      if (end == c.operand.c_str() || *end) {
        Say(2, "The syntax of the command is incorrect.\r\n");
        return false;
      }
      // A threshold, not an equality: level 9009 also satisfies "errorlevel 1".
      holds = s_->errorLevel >= n;
    }
    // A condition that does not hold counts as success, so a command joined by && still runs.
    if (holds == c.negate) return true;
    return RunChain(*c.body);
  }

  // Goes on after a failure, so one missing file does not keep the others; the result is false if
  // one failed. Arguments starting with a slash are not taken as names.
  bool Delete(const Command& c) {
    std::vector<std::string> files;
    for (const std::string& a : c.args)
      if (!a.empty() && a[0] != '/') files.push_back(a);
    if (files.empty()) {
      Say(2, "The syntax of the command is incorrect.\r\n");
      return false;
    }
    bool ok = true;
    for (const std::string& f : files) {
      if (DeleteFileA(f.c_str())) continue;
      // Taken at once, because resolving the path for the message could change the last error.
      DWORD e = GetLastError();
      ok = false;
      if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
        Say(2, s_->nt ? "Could Not Find " + FullPath(f) + "\r\n" : std::string("File not found\r\n"));
      else Say(2, FullPath(f) + "\r\n" + FileError(e) + "\r\n");
    }
    return ok;
  }

  bool RemoveFolder(const Command& c) {
    std::vector<std::string> folders;
    for (const std::string& a : c.args)
      if (!a.empty() && a[0] != '/') folders.push_back(a);
    if (folders.empty()) {
      Say(2, "The syntax of the command is incorrect.\r\n");
      return false;
    }
    bool ok = true;
    for (const std::string& f : folders) {
      if (RemoveDirectoryA(f.c_str())) continue;
      ok = false;
      Say(2, FileError(GetLastError()) + "\r\n");
    }
    return ok;
  }

  // A reference, so the vector must outlive the Runner; RunBatchText holds both as locals, the
  // vector first.
  const std::vector<std::string>& lines_;
  Session* s_;
  // Null while output goes straight to the session, otherwise the capture of the innermost
  // redirected command.
  Streams* sink_ = nullptr;
  std::string jump_;
  bool exit_ = false;
};

}  // namespace

int RunBatchText(const std::string& text, Session* session) {
  // The text ends at a Ctrl+Z, as a batch file does.
  std::string body = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines = SplitLines(body);
  Runner runner(lines, session);
  return runner.Run();
}

int RunBatchFile(const std::string& windowsPath, Session* session) {
  platform::ResolvedPath r;
  std::string text;
  bool found = platform::ResolvePath(windowsPath.c_str(), &r) == 0 && r.exists && !r.isDirectory;
  if (found) {
    // O_NOFOLLOW makes the open fail when the last part of the host path is a symbolic link, which
    // then counts as not found.
    int fd = platform::HostOpenAt(AT_FDCWD, r.host.c_str(), O_RDONLY | O_NOFOLLOW);
    found = fd >= 0;
    if (found) {
      char buf[4096];
      ssize_t n;
      while ((n = platform::HostRead(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
      close(fd);
    }
  }
  if (!found) {
    Emit(session, session->nt ? 2 : 1,
         session->nt ? "The system cannot find the file specified.\r\n" : "Bad command or file name\r\n");
    return 1;
  }
  // Only when the caller gave no arguments does the batch's own path become the first one.
  if (session->args.empty()) session->args.push_back(windowsPath);
  return RunBatchText(text, session);
}

int RunCommandLine(const std::string& line, Session* session) {
  // Turned off first, or the line would be echoed before it runs; it stays off in the session
  // afterwards.
  session->echo = false;
  return RunBatchText(line, session);
}

}  // namespace cmd
