// SPDX-License-Identifier: MIT
// What both builds tell alike of a program's architecture (see architecture.h).
#include "tools/tidalix/architecture.h"

#include <cstdio>

namespace tidalix {
namespace {

uint32_t Little(const std::string& image, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(image[at + i])) << (8 * i);
  return value;
}

}  // namespace

std::string ImageArchitecture(const std::string& image) {
  // The DOS header's "MZ", at 0x3C the offset of "PE\0\0", the machine right after it.
  if (image.size() < 0x40 || Little(image, 0, 2) != 0x5A4D) return "";
  uint32_t pe = Little(image, 0x3C, 4);
  if (pe > image.size() - 6 || Little(image, pe, 4) != 0x4550) return "";
  uint32_t machine = Little(image, pe + 4, 2);
  if (machine == 0x14C) return "x86";
  if (machine == 0x8664) return "x64";
  char text[24];
  std::snprintf(text, sizeof text, "machine 0x%X", machine);
  return text;
}

bool TemplateFits(const std::string& architecture, const std::string& image, const std::string& templatePath,
                  std::string* error) {
  std::string found = ImageArchitecture(image);
  if (found.empty() || found == architecture) return true;
  *error = "template " + templatePath + ": is an uninstaller for " + found + ", and the product is for " +
           architecture + " (\"architecture\"); its uninstaller must be of the same architecture";
  return false;
}

}  // namespace tidalix
