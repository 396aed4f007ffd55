// SPDX-License-Identifier: MIT
// Profile files of any content: the reads stay inside their buffers, and a write followed by a
// read gives back what was written, with every line of the rewritten file ending in CR LF.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fresh_machine.h"
#include "platform/core/machine.h"
#include "windows.h"

namespace {

std::string g_iniHost;

const char* const kIni = "C:\\WINNT\\FUZZ.INI";

// A machine of its own in a temporary folder: machine.ini and the Windows folder are enough.
void MakeMachine() {
  std::string root = fuzzing::MakeTemporaryFolder("profile_fuzz");
  mkdir((root + "/drive_c").c_str(), 0755);
  mkdir((root + "/drive_c/WINNT").c_str(), 0755);
  FILE* ini = std::fopen((root + "/machine.ini").c_str(), "w");
  if (ini == nullptr) std::abort();
  std::fputs("[machine]\nplatform=nt\ncodepage=1252\nshortnames=yes\nwindows=C:\\WINNT\nsystem=C:\\WINNT\\System32\n",
             ini);
  std::fclose(ini);
  std::string error;
  if (!platform::UseMachine(root, &error)) {
    std::fprintf(stderr, "profile_fuzz: %s\n", error.c_str());
    std::abort();
  }
  g_iniHost = root + "/drive_c/WINNT/FUZZ.INI";
}

void WriteFile(const uint8_t* data, size_t size) {
  int fd = open(g_iniHost.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  close(fd);
}

// The file as it stands, with plain reads (no stream's buffer and look at the file between).
std::string ReadFile() {
  std::string content;
  int fd = open(g_iniHost.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) content.append(chunk, static_cast<size_t>(got));
  if (got < 0) std::abort();
  close(fd);
  return content;
}

// A read into a buffer of exactly `size` bytes, so that the sanitizer sees any byte beyond it.
std::string Read(const char* section, const char* key, DWORD size) {
  std::vector<char> buffer(size);
  DWORD result = GetPrivateProfileStringA(section, key, "dflt", buffer.data(), size, kIni);
  if (size > 0 && result >= size) std::abort();
  return size == 0 ? "" : std::string(buffer.data(), result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_iniHost.empty()) MakeMachine();
  WriteFile(data, size);

  // The input's length picks the buffer, so that each size meets every kind of content.
  static const DWORD kSizes[] = {1, 2, 7, 300};
  DWORD bufferSize = kSizes[size % 4];
  std::string sections = Read(nullptr, nullptr, bufferSize);
  std::string first = sections.c_str();  // the first name of the list
  Read(first.c_str(), nullptr, bufferSize);
  Read(first.c_str(), "key", bufferSize);

  if (!WritePrivateProfileStringA("Fz", "key", "value", kIni)) std::abort();
  if (Read("fz", "KEY", 64) != "value") std::abort();
  std::string rewritten = ReadFile();
  if (rewritten.size() < 2 || rewritten.compare(rewritten.size() - 2, 2, "\r\n") != 0) std::abort();
  for (size_t i = 0; i < rewritten.size(); ++i)
    if (rewritten[i] == '\n' && (i == 0 || rewritten[i - 1] != '\r')) std::abort();

  if (!WritePrivateProfileStringA("Fz", "key", nullptr, kIni)) std::abort();
  std::string afterDelete = Read("Fz", "key", 64);
  if (afterDelete == "value") {
    // Only an earlier duplicate of the key may still hold that text.
    std::string content = ReadFile();
    if (content.find("value") == std::string::npos) std::abort();
  }
  return 0;
}
