// The machine's log of what its programs did (see oplog.h).
#include "platform/core/oplog.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/core/codepage.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/core/process.h"
#include "platform/core/transcript.h"

namespace platform {
namespace {

using Json = nlohmann::ordered_json;

std::string Utf8(const std::string& ansi) {
  const MachineConfig* m = CurrentMachine();
  return AnsiToUtf8(ansi, m != nullptr ? m->codepage : 1252);
}

int64_t MonotonicNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Lines not yet written: a run of many operations (an uninstall deletes a file per line) writes
// its lines together, once kMaxPending bytes or kMaxDelayNs have gathered, and at every box, every
// process started and the process's exit (FlushOperationLog), so the log is at most 10 ms behind.
constexpr size_t kMaxPending = 64 * 1024;
constexpr int64_t kMaxDelayNs = 10000000;
struct Pending {
  std::mutex lock;
  std::string file;
  std::string module;  // the program and machine `file` was worked out for
  std::string root;
  std::string text;
  int64_t since = 0;
  ~Pending() { Flush(); }
  void Flush() {
    if (text.empty()) return;
    // Inside the machine, so never through a link: the log writes nothing outside it.
    text.pop_back();  // AppendRecordLine ends the text with its own line break
    if (!AppendRecordLine(file, text, false)) {
      ::mkdir((root + "/log").c_str(), 0755);  // the first line of the machine's log
      AppendRecordLine(file, text, false);
    }
    text.clear();
  }
};
Pending& ThePending() {
  static Pending pending;  // written out at exit
  return pending;
}

void AppendLine(const std::string& line, bool now) {
  const MachineConfig* m = CurrentMachine();
  if (m == nullptr) return;
  const std::string& module = ModulePath();
  Pending& p = ThePending();
  std::lock_guard<std::mutex> guard(p.lock);
  // The log's path is worked out again only when the program or its machine is another.
  if (p.module != module || p.root != m->root || p.file.empty()) {
    std::string file = OperationLogPath();
    if (file.empty()) return;
    if (p.file != file) p.Flush();
    p.file = file;
    p.module = module;
    p.root = m->root;
  }
  int64_t t = MonotonicNs();
  if (p.text.empty()) p.since = t;
  p.text += line;
  p.text += '\n';
  if (now || p.text.size() >= kMaxPending || t - p.since >= kMaxDelayNs) p.Flush();
}

// The process id, asked of the host once and again only in a forked child.
long long ThisProcess() {
  static pid_t pid = [] {
    pthread_atfork(nullptr, nullptr, [] { pid = ::getpid(); });
    return ::getpid();
  }();
  return pid;
}

void Write(Json& line, bool now = false) {
  line["process"] = ThisProcess();
  AppendLine(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), now);
}

// A text as a JSON string, as Write's dump writes it. ASCII (a file's usual path) is escaped
// here, which costs no document per line; any other text goes through the library, which
// replaces bytes that are no UTF-8.
void AppendJsonText(std::string* out, std::string_view text) {
  const size_t start = out->size();
  *out += '"';
  size_t plain = 0;  // start of the run of bytes that need no escape
  // Bytes that go out as they are: printable ASCII but the quote and the backslash.
  static const struct Plain {
    bool is[256] = {};
    Plain() {
      for (int c = 0x20; c < 0x80; ++c) is[c] = c != '"' && c != '\\';
    }
  } kPlain;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (kPlain.is[c]) continue;
    if (c >= 0x80) {
      out->resize(start);
      *out += Json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
    out->append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\b': *out += "\\b"; break;
      case '\t': *out += "\\t"; break;
      case '\n': *out += "\\n"; break;
      case '\f': *out += "\\f"; break;
      case '\r': *out += "\\r"; break;
      default:
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        *out += escaped;
    }
  }
  out->append(text, plain, text.size() - plain);
  *out += '"';
}

// Appends `"name":` and the text.
void AppendField(std::string* out, const char* name, std::string_view text) {
  *out += out->empty() ? "{\"" : ",\"";
  *out += name;
  *out += "\":";
  AppendJsonText(out, text);
}

// Ends a line with its error and process, as Write does. The process's end of the line is
// made once (again only in a forked child, whose id differs).
void WriteFields(std::string* line, unsigned long error) {
  thread_local long long endFor = -1;
  thread_local std::string end;
  const long long pid = ThisProcess();
  if (pid != endFor) {
    end = ",\"process\":" + std::to_string(pid) + "}";
    endFor = pid;
  }
  char digits[24];
  auto [stop, ec] = std::to_chars(digits, digits + sizeof digits, error);
  (void)ec;  // an unsigned long always fits
  *line += ",\"error\":";
  line->append(digits, stop);
  *line += end;
  AppendLine(*line, false);
}

std::mutex& HandleLock() {
  static std::mutex m;
  return m;
}
std::map<uintptr_t, std::string>& HandlePaths() {
  static std::map<uintptr_t, std::string> paths;
  return paths;
}

const char* RootName(uintptr_t v) {
  switch (static_cast<uint32_t>(v & 0xffffffffu)) {
    case 0x80000000: return "HKEY_CLASSES_ROOT";
    case 0x80000001: return "HKEY_CURRENT_USER";
    case 0x80000002: return "HKEY_LOCAL_MACHINE";
    case 0x80000003: return "HKEY_USERS";
    case 0x80000004: return "HKEY_PERFORMANCE_DATA";
    case 0x80000005: return "HKEY_CURRENT_CONFIG";
    case 0x80000006: return "HKEY_DYN_DATA";
    default: return nullptr;
  }
}

// Whether every byte of `text` is ASCII, which reads the same in UTF-8.
bool IsAscii(const char* text) {
  for (; *text != 0; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  return true;
}

// A path as the program gave it, made absolute; as given when it is no path at all.
std::string FullPath(const char* ansiPath) {
  std::string full;
  if (ansiPath == nullptr || NormalizePath(ansiPath, &full, false) != 0) full = ansiPath != nullptr ? ansiPath : "";
  for (unsigned char c : full)
    if (c >= 0x80) return Utf8(full);
  return full;  // ASCII reads the same in UTF-8
}

}  // namespace

bool OperationLogActive() { return CurrentMachine() != nullptr && !ModulePath().empty(); }

std::string OperationLogPath() {
  if (!OperationLogActive()) return "";
  const std::string& module = ModulePath();
  size_t slash = module.find_last_of("\\/");
  std::string name = slash == std::string::npos ? module : module.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "";
  return CurrentMachine()->root + "/log/" + name + ".jsonl";
}

void LogFileOperation(const char* kind, const char* op, const char* ansiPath, unsigned long error, const char* to) {
  if (!OperationLogActive()) return;
  std::string line;
  line.reserve(160);
  AppendField(&line, "kind", kind);
  AppendField(&line, "op", op);
  // A path that is already absolute and plain ASCII (an uninstall's every file, as a rule) is
  // written as the program gave it, which is what making it absolute would give.
  if (ansiPath != nullptr && IsNormalPath(ansiPath, false) && IsAscii(ansiPath))
    AppendField(&line, "path", std::string_view(ansiPath));
  else
    AppendField(&line, "path", FullPath(ansiPath));
  if (to != nullptr) AppendField(&line, "to", FullPath(to));
  WriteFields(&line, error);
}

void LogKeyOperation(const char* op, const std::string& keyPath, unsigned long error, const char* valueName,
                     const std::string* data) {
  if (!OperationLogActive()) return;
  std::string line;
  AppendField(&line, "kind", "key");
  AppendField(&line, "op", op);
  AppendField(&line, "path", Utf8(keyPath));
  if (valueName != nullptr) AppendField(&line, "value", Utf8(valueName));
  if (data != nullptr) AppendField(&line, "data", Utf8(*data));
  WriteFields(&line, error);
}

void LogTranscriptLine(const std::string& jsonObject) {
  if (!OperationLogActive()) return;
  Json line = Json::parse(jsonObject, nullptr, false);
  if (!line.is_object()) return;
  Write(line, true);  // a box is where a watcher looks: everything before it is written
}

void FlushOperationLog() {
  Pending& p = ThePending();
  std::lock_guard<std::mutex> guard(p.lock);
  p.Flush();
}

void LogRunStart() {
  if (!OperationLogActive()) return;
  Json line;
  line["kind"] = "run";
  line["program"] = Utf8(ModulePath());
  line["commandLine"] = Utf8(CommandLine());
  Write(line);
}

void NoteKeyHandle(const void* handle, const void* parent, const char* subKey) {
  if (!OperationLogActive()) return;
  std::string path = KeyHandlePath(parent, subKey);
  std::lock_guard<std::mutex> lock(HandleLock());
  HandlePaths()[reinterpret_cast<uintptr_t>(handle)] = path;
}

void ForgetKeyHandle(const void* handle) {
  std::lock_guard<std::mutex> lock(HandleLock());
  HandlePaths().erase(reinterpret_cast<uintptr_t>(handle));
}

std::string KeyHandlePath(const void* handle, const char* subKey) {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  std::string base;
  if (const char* root = RootName(v)) {
    base = root;
  } else {
    std::lock_guard<std::mutex> lock(HandleLock());
    auto it = HandlePaths().find(v);
    base = it != HandlePaths().end() ? it->second : "(an unknown key)";
  }
  std::string sub = subKey != nullptr ? subKey : "";
  while (!sub.empty() && sub.front() == '\\') sub.erase(0, 1);
  while (!sub.empty() && sub.back() == '\\') sub.pop_back();
  return sub.empty() ? base : base + "\\" + sub;
}

}  // namespace platform
