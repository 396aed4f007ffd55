// SPDX-License-Identifier: MIT
// The language of the built-in texts on the host build: the machine's, as its machine.ini says.
#include "platform/core/machine.h"
#include "tools/tidalix/default_texts.h"

namespace tidalix {

std::string ComputerLanguage() {
  const platform::MachineConfig* m = platform::CurrentMachine();
  if (m == nullptr || FindTextLanguage(m->language) == nullptr) return "en";
  return m->language;
}

}  // namespace tidalix
