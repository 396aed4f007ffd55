// Registry text import on arbitrary bytes: never crashes, writes nothing outside the machine, and
// whatever it accepts exports to a text that imports back to the same registry.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fresh_machine.h"
#include "platform/advapi32/regtext.h"
#include "platform/core/machine.h"

namespace {

bool PrepareMachine() {
  platform::MachineOptions options;
  options.binDir = "/nonexistent";  // no command interpreter needed
  fuzzing::UseFreshMachine("regtext_fuzz", options);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = PrepareMachine();
  if (!ready) abort();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (!platform::ImportRegText(text, &error)) {
    // A rejected text says which line is at fault.
    if (error.rfind("line ", 0) != 0 && error.find("registry") == std::string::npos) abort();
    return 0;
  }
  std::string exported = platform::ExportRegText("", &error);
  if (exported.empty()) {
    // Only names holding line breaks cannot be written as text; anything else is a fault.
    if (error.find("line break") == std::string::npos) abort();
    return 0;
  }
  if (!platform::ImportRegText(exported, &error)) abort();
  if (platform::ExportRegText("", &error) != exported) abort();
  return 0;
}
