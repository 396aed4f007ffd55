// SPDX-License-Identifier: MIT
// Any bytes as a dialog template resource: refused, or read into a dialog whose items each came
// out of the template, with texts converted to the code page the first byte picks.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/user32/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const unsigned kCodepages[] = {1252, 932, 1250, 874};
  unsigned codepage = kCodepages[size ? data[0] % 4 : 0];
  // An exact-size copy, so that a read past the end is caught.
  std::vector<unsigned char> bytes(data + (size ? 1 : 0), data + size);
  platform::user32::DialogTemplate t;
  if (!platform::user32::ParseDialogTemplate(bytes.empty() ? nullptr : bytes.data(), bytes.size(), codepage, &t))
    return 0;
  // The header takes 18 bytes and each item 18 more, besides their texts.
  size_t least = 18 + 18 * t.items.size();
  for (const platform::user32::DialogItemTemplate& item : t.items) least += item.creationData.size();
  if (least > bytes.size()) std::abort();
  if (!t.hasFont && (t.pointSize != 0 || !t.face.empty())) std::abort();
  return 0;
}
