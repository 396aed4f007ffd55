// SPDX-License-Identifier: MIT
// Profile (.INI) files: WritePrivateProfileStringA and GetPrivateProfileStringA. Every write
// goes straight to the file (there is no cache), so the flush call (all three NULL) has nothing
// left to do and the raw file holds each new line as soon as the write returns. A rewritten file
// keeps every line it had, comments and blank lines included, and ends each line in CR LF.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/path.h"
#include "platform/kernel32/errno_map.h"
#include "windows.h"

namespace {

const char* const kBlanks = " \t";

// The text without the blanks around it, as a view into it: a line is looked at without a copy.
std::string_view TrimView(std::string_view text) {
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string Trim(const std::string& text) { return std::string(TrimView(text)); }

// Names of sections and keys compare with A-Z folded, as the machine's paths do.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One section: its header line (none for the lines before the first header) and its lines.
struct Section {
  bool hasHeader = false;
  std::string header;  // the header line as it stands
  std::string name;    // the name between the brackets, trimmed
  std::vector<std::string> lines;
};

struct Profile {
  std::vector<Section> sections;  // sections[0] holds the lines before the first header
};

// The name of a "[name]" line, or false for any other line.
bool SectionView(std::string_view line, std::string_view* name) {
  std::string_view text = TrimView(line);
  if (text.empty() || text[0] != '[') return false;
  size_t close = text.find(']');
  *name = TrimView(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  return true;
}

bool SectionName(std::string_view line, std::string* name) {
  std::string_view view;
  if (!SectionView(line, &view)) return false;
  *name = view;
  return true;
}

// Calls `take(line)` for each line of the file's content: split at LF, one CR before it dropped.
template <typename Take>
void ForEachLine(const std::string& content, Take&& take) {
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    std::string_view line(content.data() + start, (end == std::string::npos ? content.size() : end) - start);
    start = end == std::string::npos ? content.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take(line);
  }
}

// The key and the value of a "key=value" line, as views into it; false for comments, blank
// lines and lines without an equals sign.
bool KeyView(std::string_view line, std::string_view* key, std::string_view* value = nullptr) {
  std::string_view text = TrimView(line);
  if (text.empty() || text[0] == ';') return false;
  size_t equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  *key = TrimView(text.substr(0, equals));
  if (value != nullptr) *value = TrimView(text.substr(equals + 1));
  return true;
}

bool KeyOf(std::string_view line, std::string* key, std::string* value = nullptr) {
  std::string_view k, v;
  if (!KeyView(line, &k, value != nullptr ? &v : nullptr)) return false;
  *key = k;
  if (value != nullptr) *value = v;
  return true;
}

Profile Parse(const std::string& content) {
  Profile profile;
  profile.sections.emplace_back();
  ForEachLine(content, [&profile](std::string_view line) {
    std::string name;
    if (SectionName(line, &name)) {
      Section& section = profile.sections.emplace_back();
      section.hasHeader = true;
      section.header = line;
      section.name = std::move(name);
    } else {
      profile.sections.back().lines.emplace_back(line);
    }
  });
  return profile;
}

std::string Serialize(const Profile& profile) {
  size_t size = 0;
  for (const Section& section : profile.sections) {
    if (section.hasHeader) size += section.header.size() + 2;
    for (const std::string& line : section.lines) size += line.size() + 2;
  }
  std::string out;
  out.reserve(size);
  for (const Section& section : profile.sections) {
    if (section.hasHeader) out.append(section.header).append("\r\n");
    for (const std::string& line : section.lines) out.append(line).append("\r\n");
  }
  return out;
}

Section* FindSection(Profile& profile, std::string_view name) {
  std::string_view wanted = TrimView(name);
  for (Section& section : profile.sections)
    if (section.hasHeader && SameNoCase(section.name, wanted)) return &section;
  return nullptr;
}

// Index of the line holding `key` in the section, or -1.
long FindKey(const Section& section, std::string_view name) {
  std::string_view wanted = TrimView(name);
  for (size_t i = 0; i < section.lines.size(); ++i) {
    std::string_view key;
    if (KeyView(section.lines[i], &key) && SameNoCase(key, wanted)) return static_cast<long>(i);
  }
  return -1;
}

// The file that a profile name stands for: a bare name lies in the Windows folder.
DWORD Resolve(const char* file, platform::ResolvedPath* path) {
  std::string name = file;
  if (name.find_first_of("\\/:") == std::string::npos) {
    const platform::MachineConfig* machine = platform::CurrentMachine();
    if (machine == nullptr) return ERROR_PATH_NOT_FOUND;
    name = machine->windows + "\\" + name;
  }
  DWORD error = platform::ResolvePath(name.c_str(), path);
  if (error == 0 && path->exists && (path->isDirectory || path->isLink)) error = ERROR_ACCESS_DENIED;
  return error;
}

// Reads the whole file; false with the error when it cannot be read.
bool ReadAll(const platform::ResolvedPath& path, std::string* content, DWORD* error) {
  int fd = platform::HostOpenAt(AT_FDCWD, path.host.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    *error = platform::Win32ErrorFromErrno(errno);
    return false;
  }
  content->clear();
  char chunk[4096];
  for (;;) {
    ssize_t got = platform::HostRead(fd, chunk, sizeof chunk);
    if (got < 0) {
      *error = platform::Win32ErrorFromErrno(errno, platform::HostOp::kRead);
      close(fd);
      return false;
    }
    if (got == 0) break;
    content->append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

// Writes `content` over the file from its start and cuts the file to that length.
bool Overwrite(int fd, const std::string& content, DWORD* error) {
  if (lseek(fd, 0, SEEK_SET) != 0) {
    *error = platform::Win32ErrorFromErrno(errno, platform::HostOp::kWrite);
    return false;
  }
  size_t done = 0;
  while (done < content.size()) {
    ssize_t put = platform::HostWrite(fd, content.data() + done, content.size() - done);
    if (put <= 0) {
      *error = put < 0 ? platform::Win32ErrorFromErrno(errno, platform::HostOp::kWrite) : ERROR_WRITE_FAULT;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  if (platform::HostFTruncate(fd, static_cast<off_t>(content.size())) != 0) {
    *error = platform::Win32ErrorFromErrno(errno, platform::HostOp::kWrite);
    return false;
  }
  return true;
}

// Replaces the file's content. A read-only file (owner-write bit clear) is refused whoever runs.
// When the write fails half way, the old content is put back, so that a failed write does not
// cost the file the entries it had.
bool WriteAll(const platform::ResolvedPath& path, const std::string& old, const std::string& content, DWORD* error) {
  struct stat info {};
  if (path.exists) {
    // A file that cannot be asked about is not written: it may be read-only.
    if (platform::HostLstat(path.host.c_str(), &info) != 0) {
      *error = platform::Win32ErrorFromErrno(errno);
      return false;
    }
    if ((info.st_mode & S_IWUSR) == 0) {
      *error = ERROR_ACCESS_DENIED;
      return false;
    }
  }
  int fd = platform::HostOpenAt(AT_FDCWD, path.host.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW, 0666);
  if (fd < 0) {
    *error = platform::Win32ErrorFromErrno(errno);
    return false;
  }
  bool ok = Overwrite(fd, content, error);
  if (!ok) {
    DWORD ignored = 0;
    Overwrite(fd, old, &ignored);
  }
  close(fd);
  return ok;
}

// Applies one write to the profile; false when nothing changed.
bool Apply(Profile& profile, const char* section, const char* key, const char* value) {
  Section* found = FindSection(profile, section);
  if (key == nullptr) {
    if (found == nullptr) return false;
    profile.sections.erase(profile.sections.begin() + (found - profile.sections.data()));
    return true;
  }
  if (value == nullptr) {
    long index = found == nullptr ? -1 : FindKey(*found, key);
    if (index < 0) return false;
    found->lines.erase(found->lines.begin() + index);
    return true;
  }
  if (found == nullptr) {
    // A new section goes at the end, after a blank line when the file has text before it.
    Section& last = profile.sections.back();
    bool hasText = last.hasHeader || !last.lines.empty();
    if (hasText && !(last.lines.size() > 0 && TrimView(last.lines.back()).empty())) last.lines.push_back("");
    Section added;
    added.hasHeader = true;
    added.name = Trim(section);
    added.header = "[" + added.name + "]";
    added.lines.push_back(Trim(key) + "=" + value);
    profile.sections.push_back(added);
    return true;
  }
  long index = FindKey(*found, key);
  if (index >= 0) {
    std::string existing;
    KeyOf(found->lines[index], &existing);
    found->lines[index] = existing + "=" + value;
    return true;
  }
  // A new key follows the last line of the section that is not blank.
  size_t at = found->lines.size();
  while (at > 0 && TrimView(found->lines[at - 1]).empty()) --at;
  found->lines.insert(found->lines.begin() + at, Trim(key) + "=" + value);
  return true;
}

// A value in matching quotes is given without them.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

// Copies `text` into the caller's buffer, cut to fit; the length copied.
DWORD CopyValue(std::string_view text, char* buffer, DWORD size) {
  size_t length = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = 0;
  return static_cast<DWORD>(length);
}

// Copies names, each ending in NUL, the list in one more NUL. When they do not fit, the last
// name is cut and two NULs end the buffer; the result is then size - 2.
DWORD CopyList(const std::vector<std::string_view>& names, char* buffer, DWORD size) {
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  size_t at = 0;
  for (std::string_view name : names) {
    if (at + name.size() + 1 > size - 1) {
      size_t room = at >= size - 2 ? 0 : size - 2 - at;
      std::memcpy(buffer + at, name.data(), room);
      buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size - 2;
    }
    std::memcpy(buffer + at, name.data(), name.size());
    buffer[at + name.size()] = 0;
    at += name.size() + 1;
  }
  buffer[at] = 0;
  if (at == 0 && size > 1) buffer[1] = 0;
  return static_cast<DWORD>(at);
}

// A line break inside a name or a value would let the text write lines of its own into the
// file (a second entry in a section that the system carries out at start-up, say).
bool HasLineBreak(const char* text) { return text != nullptr && std::strpbrk(text, "\r\n") != nullptr; }

}  // namespace

// Adds, replaces or deletes one entry, or deletes a section. With all three NULL it flushes,
// which always answers FALSE. Texts holding a line break are refused.
extern "C" BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (file == nullptr || *file == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (section == nullptr) {
    if (key == nullptr && value == nullptr) return FALSE;  // the flush: every write is on disk
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::ResolvedPath path;
  DWORD error = Resolve(file, &path);
  if (error != 0) {
    SetLastError(error);
    return FALSE;
  }
  std::string content;
  if (path.exists && !ReadAll(path, &content, &error)) {
    SetLastError(error);
    return FALSE;
  }
  Profile profile = Parse(content);
  if (!Apply(profile, section, key, value)) return TRUE;
  if (!WriteAll(path, content, Serialize(profile), &error)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// The value of a key, the key names of a section (key NULL) or the section names (section
// NULL). A key that is missing gives the default, its trailing blanks removed; a missing file
// gives the default too, with ERROR_FILE_NOT_FOUND.
extern "C" DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                                 DWORD size, LPCSTR file) {
  if (buffer == nullptr || size == 0) return 0;
  std::string fallback = defaultValue == nullptr ? "" : defaultValue;
  size_t kept = fallback.find_last_not_of(' ');
  fallback.erase(kept == std::string::npos ? 0 : kept + 1);

  std::string content;
  platform::ResolvedPath path;
  DWORD error = file == nullptr ? ERROR_INVALID_PARAMETER : Resolve(file, &path);
  if (error == 0 && !path.exists) error = ERROR_FILE_NOT_FOUND;
  if (error == 0) ReadAll(path, &content, &error);
  if (error != 0) {
    content.clear();
    SetLastError(error);
  }

  // One walk over the lines, as the parsed file would be looked at: the section names in order;
  // or the first section of the name, its keys in order, or its first line of the key.
  std::vector<std::string_view> names;
  std::string_view wanted = section != nullptr ? TrimView(section) : std::string_view();
  std::string_view wantedKey = key != nullptr ? TrimView(key) : std::string_view();
  enum { kBefore, kInside, kDone } state = kBefore;
  std::string_view value;
  bool found = false;
  ForEachLine(content, [&](std::string_view line) {
    if (state == kDone) return;
    std::string_view name;
    if (SectionView(line, &name)) {
      if (section == nullptr) names.push_back(name);
      else if (state == kInside) state = kDone;
      else if (SameNoCase(name, wanted)) state = kInside;
      return;
    }
    if (state != kInside || !KeyView(line, &name, key != nullptr ? &value : nullptr)) return;
    if (key == nullptr) {
      names.push_back(name);
    } else if (SameNoCase(name, wantedKey)) {
      found = true;
      state = kDone;
    }
  });
  if (section == nullptr || key == nullptr) return CopyList(names, buffer, size);
  if (!found) return CopyValue(fallback, buffer, size);
  return CopyValue(Unquote(value), buffer, size);
}
