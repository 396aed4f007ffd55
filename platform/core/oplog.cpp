// SPDX-License-Identifier: MIT
// The machine's log of what its programs did (see oplog.h).
#include "platform/core/oplog.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <string_view>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/core/coarse_clock.h"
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
    if (!AppendRecordText(file, text, false)) {
      ::mkdir((root + "/log").c_str(), 0755);  // the first line of the machine's log
      AppendRecordText(file, text, false);
    }
    text.clear();
  }
};
Pending& ThePending() {
  static Pending pending;  // written out at exit
  return pending;
}

// Appends a line that `make` writes onto the end of the pending text (with its line break):
// `make` returns false, having written nothing, for a line it cannot make, and so does this.
template <typename Make>
bool AppendMade(bool now, Make&& make) {
  const MachineConfig* m = CurrentMachine();
  if (m == nullptr) return true;
  const std::string& module = ModulePath();
  Pending& p = ThePending();
  std::lock_guard<std::mutex> guard(p.lock);
  // The log's path is worked out again only when the program or its machine is another.
  if (p.module != module || p.root != m->root || p.file.empty()) {
    std::string file = OperationLogPath();
    if (file.empty()) return true;
    if (p.file != file) p.Flush();
    p.file = file;
    p.module = module;
    p.root = m->root;
  }
  const bool first = p.text.empty();
  if (!make(&p.text)) return false;
  if (first) p.since = CoarseNs();
  if (now || p.text.size() >= kMaxPending || !SurelyWithin(p.since, kMaxDelayNs)) p.Flush();
  return true;
}

void AppendLine(const std::string& line, bool now) {
  AppendMade(now, [&line](std::string* text) {
    *text += line;
    *text += '\n';
    return true;
  });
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

// Writes an ASCII text as the inside of a JSON string, as Write's dump writes it, at `w`, which
// has room for six bytes per byte of the text (the longest escape). Returns where the writing
// ended, or null at a byte that is not ASCII.
char* WriteAsciiJsonChars(char* w, std::string_view text) {
  // What each byte is: 0 as it stands, 1 a two-character escape, 2 a \u00XX escape, 3 no ASCII.
  static const struct Kinds {
    unsigned char of[256] = {};
    Kinds() {
      for (int c = 0; c < 0x20; ++c) of[c] = 2;
      for (int c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) of[c] = 1;
      for (int c = 0x80; c < 0x100; ++c) of[c] = 3;
    }
  } kKinds;
  for (unsigned char c : text) {
    switch (kKinds.of[c]) {
      case 0: *w++ = static_cast<char>(c); continue;
      case 3: return nullptr;
      default: break;
    }
    *w++ = '\\';
    switch (c) {
      case '"': *w++ = '"'; break;
      case '\\': *w++ = '\\'; break;
      case '\b': *w++ = 'b'; break;
      case '\t': *w++ = 't'; break;
      case '\n': *w++ = 'n'; break;
      case '\f': *w++ = 'f'; break;
      case '\r': *w++ = 'r'; break;
      default: {
        static const char kHex[] = "0123456789abcdef";
        *w++ = 'u';
        *w++ = '0';
        *w++ = '0';
        *w++ = kHex[c >> 4];
        *w++ = kHex[c & 15];
      }
    }
  }
  return w;
}

// The same appended to `out`, which costs no document per line. Returns false, having appended
// nothing, for a text with a byte that is not ASCII.
bool AppendAsciiJsonChars(std::string* out, std::string_view text) {
  const size_t start = out->size();
  out->resize(start + 6 * text.size());
  char* end = WriteAsciiJsonChars(out->data() + start, text);
  out->resize(end != nullptr ? static_cast<size_t>(end - out->data()) : start);
  return end != nullptr;
}

// Whether `text` is UTF-8 as the library reads it: no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut short.
bool IsStrictUtf8(std::string_view text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) < n || p[1] < low || p[1] > high) return false;
    for (size_t i = 2; i < n; ++i)
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    p += n;
  }
  return true;
}

// A text as a JSON string: ASCII (a file's usual path) and valid UTF-8 escaped here (the library
// writes the bytes of a multi-byte character as they stand), any other text through the
// library, which replaces bytes that are no UTF-8.
void AppendJsonText(std::string* out, std::string_view text) {
  *out += '"';
  if (AppendAsciiJsonChars(out, text)) {
    *out += '"';
    return;
  }
  if (IsStrictUtf8(text)) {
    // Only the ASCII bytes are escaped; every byte of a character beyond it is written as it is.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
      size_t ascii = i;
      while (ascii < text.size() && bytes[ascii] < 0x80) ++ascii;
      AppendAsciiJsonChars(out, text.substr(i, ascii - i));
      size_t wide = ascii;
      while (wide < text.size() && bytes[wide] >= 0x80) ++wide;
      out->append(text.data() + ascii, wide - ascii);
      i = wide;
    }
    *out += '"';
    return;
  }
  out->pop_back();
  *out += Json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Appends `"name":` and the text.
void AppendField(std::string* out, const char* name, std::string_view text) {
  *out += out->empty() ? "{\"" : ",\"";
  *out += name;
  *out += "\":";
  AppendJsonText(out, text);
}

// The end of a line after its last field, `,"error":N,"process":P}`, as Write makes it: the
// process's part, and the whole end of a call that succeeded, are made once (again only in a
// forked child, whose id differs).
std::string_view LineEnd(unsigned long error) {
  thread_local long long endFor = -1;
  thread_local std::string process, success, failure;
  const long long pid = ThisProcess();
  if (pid != endFor) {
    process = ",\"process\":" + std::to_string(pid) + "}";
    success = ",\"error\":0" + process;
    endFor = pid;
  }
  if (error == 0) return success;
  char digits[24];
  auto [stop, ec] = std::to_chars(digits, digits + sizeof digits, error);
  (void)ec;  // an unsigned long always fits
  failure = ",\"error\":";
  failure.append(digits, stop);
  failure += process;
  return failure;
}

// Ends a line with its error and process, as Write does, and appends it.
void WriteFields(std::string* line, unsigned long error) {
  line->append(LineEnd(error));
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

// A path as the program gave it, made absolute; as given when it is no path at all.
std::string FullPath(const char* ansiPath) {
  std::string full;
  if (ansiPath == nullptr || NormalizePath(ansiPath, &full, false) != 0) full = ansiPath != nullptr ? ansiPath : "";
  return Utf8(full);
}

// The line of a file operation on a normal path (IsNormalPath: no double-byte character), made
// in one go at the end of `text`. Its start up to the path is kept from the last such line (made
// again for another kind or operation, which are texts that never change), and so is the escaped
// text of the path's folder, so that the files of one folder cost an escape of their names only.
// False, having appended nothing, for a path with a byte that is not ASCII.
bool AppendFileLine(std::string* text, const char* kind, const char* op, const char* path, unsigned long error) {
  thread_local const char* lastKind = nullptr;
  thread_local const char* lastOp = nullptr;
  thread_local std::string start;            // {"kind":...,"op":...,"path":"
  thread_local std::string folder, escaped;  // the last path's folder (with its separator), escaped
  if (kind != lastKind || op != lastOp || start.empty()) {
    start = "{\"kind\":";
    AppendJsonText(&start, kind);
    start += ",\"op\":";
    AppendJsonText(&start, op);
    start += ",\"path\":\"";
    lastKind = kind;
    lastOp = op;
  }
  const char* cut = std::strrchr(path, '\\');
  const char* name = cut != nullptr ? cut + 1 : path;
  std::string_view head(path, static_cast<size_t>(name - path));
  if (head != folder) {
    std::string e;
    if (!AppendAsciiJsonChars(&e, head)) return false;
    folder.assign(head);
    escaped = std::move(e);
  }
  std::string_view end = LineEnd(error);
  const size_t nameLength = std::strlen(name);
  const size_t at = text->size();
  text->resize(at + start.size() + escaped.size() + 6 * nameLength + 1 + end.size() + 1);
  char* w = text->data() + at;
  std::memcpy(w, start.data(), start.size());
  w += start.size();
  std::memcpy(w, escaped.data(), escaped.size());
  w += escaped.size();
  w = WriteAsciiJsonChars(w, std::string_view(name, nameLength));
  if (w == nullptr) {
    text->resize(at);
    return false;
  }
  *w++ = '"';
  std::memcpy(w, end.data(), end.size());
  w += end.size();
  *w++ = '\n';
  text->resize(static_cast<size_t>(w - text->data()));
  return true;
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

void LogFileOperation(const char* kind, const char* op, const char* ansiPath, unsigned long error, const char* to,
                      bool normal) {
  if (!OperationLogActive()) return;
  // A path that is already absolute and plain ASCII (an uninstall's every file, as a rule) is
  // written as the program gave it, which is what making it absolute would give, straight into
  // the lines to be written.
  if (to == nullptr && ansiPath != nullptr && (normal || IsNormalPath(ansiPath, false))) {
    bool made = AppendMade(false, [&](std::string* text) { return AppendFileLine(text, kind, op, ansiPath, error); });
    if (made) return;
  }
  std::string line;
  line.reserve(160);
  AppendField(&line, "kind", kind);
  AppendField(&line, "op", op);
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

void AppendJsonString(std::string* out, std::string_view text) { AppendJsonText(out, text); }

void LogTranscriptLine(const std::string& jsonObject) {
  if (!OperationLogActive()) return;
  // A program shows the same box again and again (a question per file, a retried failure): the
  // line made for the last one is kept, with the process it was made in, and written again.
  thread_local std::string lastObject, lastLine;
  thread_local long long lastFor = -1;
  if (lastFor != ThisProcess() || jsonObject != lastObject) {
    // The transcript's lines are the compact dump of an object without a "process" member: the
    // member goes in before the closing brace, as the library would write it. Any other text
    // takes the library's way.
    const size_t n = jsonObject.size();
    if (n >= 2 && jsonObject.front() == '{' && jsonObject.back() == '}' &&
        jsonObject.find("\"process\":") == std::string::npos) {
      lastLine.assign(jsonObject, 0, n - 1);
      lastLine += n == 2 ? "\"process\":" : ",\"process\":";
      lastLine += std::to_string(ThisProcess());
      lastLine += '}';
    } else {
      Json line = Json::parse(jsonObject, nullptr, false);
      if (!line.is_object()) return;
      line["process"] = ThisProcess();
      lastLine = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    lastObject = jsonObject;
    lastFor = ThisProcess();
  }
  AppendLine(lastLine, true);  // a box is where a watcher looks: everything before it is written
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
