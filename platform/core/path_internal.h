// SPDX-License-Identifier: MIT
// What the resolver's files share: the byte tests of path texts, the form a normal path has,
// the components of a normalized path, the look-up of a name in a host folder, the 8.3 aliases
// of a folder's entries and the opening of a folder confined to the machine. The small tests a
// resolution makes on its way are inline here, as they were beside the resolver.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "windows.h"

namespace platform {
namespace pathdetail {

inline char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The code page the machine's names are written in (1252 without a machine).
unsigned NameCodepage();

// Whether two names are the same without regard to the case of A-Z. The second byte of a
// double-byte character is compared as it stands: it is part of that character, not a letter.
bool SameName(const std::string& a, const std::string& b, unsigned codepage);

inline bool ForbiddenInName(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*' || c == ':';
}

// What each byte is to AlreadyNormal, as bits: a separator may not follow a byte with
// kEndsBadly (another separator, a dot or a blank), nor may the path end with one.
enum : unsigned {
  kSeparatorBit = 1,  // shifted, it meets kEndsBadly of the byte before
  kEndsBadly = 2,
  kSeparator = kSeparatorBit | kEndsBadly,
  kDotOrBlank = kEndsBadly,
  kForbidden = 4,
  kNeverNormal = 8,
  kHigh = 16,
};
struct ByteClasses {
  unsigned char of[256];
  ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      of[c] = 0;
      if (c >= 0x80) of[c] = kHigh;
      else if (ForbiddenInName(static_cast<unsigned char>(c))) of[c] = kForbidden;
    }
    of[static_cast<unsigned char>('\\')] = kSeparator;
    of[static_cast<unsigned char>('/')] = kNeverNormal;
    of[static_cast<unsigned char>('.')] = of[static_cast<unsigned char>(' ')] = kDotOrBlank;
  }
};
inline const ByteClasses& Classes() {
  static const ByteClasses classes;
  return classes;
}

// Whether the machine's code page has double-byte characters, whose second byte a look at single
// bytes could take for a separator.
inline bool DoubleByteNames() {
  const unsigned cp = NameCodepage();
  return IsLeadByte(cp, 0x81) || IsLeadByte(cp, 0xA1);
}

// Whether `path` is already in the form normalization gives: "X:\A\B" with an upper-case drive,
// single backslashes between non-empty components, none of them ending in a dot or a blank (so
// none is "." or ".."), no forbidden byte when names are checked, and no double-byte character
// whose second byte could pass for a separator.
inline bool AlreadyNormal(const char* path, bool checkNames) {
  const ByteClasses& kByteClasses = Classes();
  if (!(path[0] >= 'A' && path[0] <= 'Z') || path[1] != ':' || path[2] != '\\') return false;
  // The classes of all bytes together, and whether a separator followed a separator, a dot or a
  // blank ("\\\\", or a component ending in a dot or blank).
  unsigned seen = 0, misplaced = 0, last = kSeparator;
  size_t i = 3;
  for (; path[i] != 0; ++i) {
    unsigned k = kByteClasses.of[static_cast<unsigned char>(path[i])];
    misplaced |= (k << 1) & last;
    seen |= k;
    last = k;
  }
  if (misplaced & kEndsBadly) return false;
  if (seen & kNeverNormal) return false;
  if (checkNames && (seen & kForbidden)) return false;
  if ((seen & kHigh) && DoubleByteNames()) return false;
  return i > 3 && i < MAX_PATH && !(last & kEndsBadly);
}

// The components of a path after normalization, and its drive.
struct Normal {
  char drive = 'C';
  std::vector<std::string> parts;
  bool trailingSeparator = false;
};

DWORD Normalize(const char* path, Normal* out, bool checkNames = true);
std::string JoinWindows(char drive, const std::vector<std::string>& parts, size_t count);

// The names of a folder, in byte order: of the folder `dirFd` holds when it is not -1 (no path
// walked again), else of the one at `hostDir`. `*whole`, when given, tells whether the folder
// was read to its end (a folder that cannot be opened, or a read that fails, leaves it false).
std::vector<std::string> ListFolder(const std::string& hostDir, int dirFd = -1, bool* whole = nullptr);

bool IsValidShortName(const std::string& name);
// The alias of every entry of a folder ("" for an entry whose name is a valid 8.3 name), in the
// order of `names`, which is byte order. Entries whose aliases share the first six characters
// and the extension are numbered 1, 2, ... in that order.
// A number whose alias an entry of the folder already bears as its own 8.3 name is passed over.
std::vector<std::string> AliasesOf(const std::vector<std::string>& names, unsigned codepage);

struct Found {
  std::string name;
  bool exists = false;
  bool isDir = false;
  bool isLink = false;
  struct stat st {};
  // The folder as the look-up last saw it (its listing's check), when it was not found by its
  // exact name: a caller about to create the name there takes it as the folder right before.
  bool folderSeen = false;
  struct stat folder {};
};

// Finds `wanted` in the host folder `hostDir`; `dirFd`, when not -1, is a descriptor of that
// same folder, which spares the kernel a walk of the whole path for each look-up.
Found FindEntry(const std::string& hostDir, const std::string& wanted, bool shortNames, unsigned codepage,
                int dirFd = -1);

// Opens `hostPath`, a host path below the machine folder `root`, the kernel walking it from that
// folder's descriptor: no link followed anywhere on the way and nothing outside the folder
// reached, whatever another process renames meanwhile.
int OpenBeneath(const std::string& root, const std::string& hostPath, int flags);

}  // namespace pathdetail
}  // namespace platform
