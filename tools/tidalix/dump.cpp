// SPDX-License-Identifier: MIT
// `tidalix dump`: the data block of an uninstaller in readable form, chunk by chunk, and for a
// damaged block where and why the uninstaller's loader would fail.
#include <cstdio>

#include "tools/tidalix/block.h"
#include "tools/tidalix/commands.h"
#include "tools/tidalix/machine_access.h"

namespace tidalix {
namespace {

// Handed to ReadBlock along with the code page, so that the report's texts come out as UTF-8.
std::string Convert(const std::string& ansi, unsigned cp) { return ToUtf8(ansi, cp); }

}  // namespace

// Returns 0 when the block loads, 2 when it was read but does not load, and 1 when the dump could
// not get that far. With `machine` empty, `exe` is a host path; otherwise it is looked up on that
// machine. A `codepage` of 0 means none was chosen.
int DumpCommand(const std::string& exe, const std::string& machine, unsigned codepage) {
  std::string error, host = exe;
  if (!machine.empty()) {
    MachineFile f;
    std::string ansi;
    // The chain stops at the first failure, so `error` tells of that step.
    if (!OpenMachine(machine, &error) || !ArgumentToAnsi(exe, &ansi, &error) || !LookUp(ansi, &f, &error)) {
      std::fprintf(stderr, "tidalix dump: %s\n", error.c_str());
      return 1;
    }
    host = f.host;
    if (codepage == 0) codepage = MachineCodepage();
  }
  // A code page given by the caller wins, then the machine's, then this one.
  if (codepage == 0) codepage = HostFileCodepage();
  if (!KnownCodepage(codepage)) {
    std::fprintf(stderr, "tidalix dump: code page %u is not known\n", codepage);
    return 1;
  }
  std::string image;
  if (!ReadHostFile(host, &image, &error)) {
    std::fprintf(stderr, "tidalix dump: %s\n", error.c_str());
    return 1;
  }
  BlockReport r = ReadBlock(image, Convert, codepage);
  std::printf("%s: %zu bytes, texts shown from code page %u\n", exe.c_str(), image.size(), codepage);
  if (r.attached) std::printf("DataLocator offset 0x%X\n", r.locatorOffset);
  // The chunks are printed before the verdict, so a damaged block still shows those in the report.
  for (const ChunkReport& c : r.chunks) {
    std::printf("0x%08llX %-13s tag 0x%08X length %u\n", static_cast<unsigned long long>(c.offset), c.name.c_str(),
                c.tag, c.length);
    for (const std::string& line : c.lines) std::printf("    %s\n", line.c_str());
  }
  for (const std::string& w : r.warnings) std::printf("note: %s\n", w.c_str());
  if (r.ok) {
    std::printf("the block loads: %zu texts, %zu files, %zu shortcuts, %zu registry keys\n", r.content.texts.size(),
                r.content.files.size(), r.content.shortcuts.size(), r.content.keys.size());
    return 0;
  }
  std::printf("the block does not load: %s\n", r.failure.c_str());
  return 2;
}

}  // namespace tidalix
