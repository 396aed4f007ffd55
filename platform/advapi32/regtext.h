// SPDX-License-Identifier: MIT
// Registry text: REGEDIT4 import and export of the current machine's registry, and marking keys
// protected. Texts are bytes of the machine's code page, taken and given without conversion.
#pragma once

#include <string>

namespace platform {

// Imports REGEDIT4 text: [KEY] creates a key, [-KEY] deletes it with everything below it,
// "name"="string" (escapes \\ and \"), @= for the default value, dword:XXXXXXXX, hex:..,
// hex(N):.. (continued over lines by a trailing backslash), and "name"=- deletes a value.
// Lines may end in CR LF; blank lines and lines starting with ';' are skipped. A malformed line
// is reported as "line N: ..." and then nothing of the text is imported. So is a line that
// writes into a protected key on NT (a value set or deleted in it, a subkey made in it, or the key
// deleted with a tree), unless `intoProtected`; `protectedKey` then gets the refused key's name.
bool ImportRegText(const std::string& text, std::string* error, bool intoProtected = false,
                   std::string* protectedKey = nullptr);

// `s` in double quotes, its backslashes and quotes escaped, as a name or string is written in
// registry text.
std::string QuotedRegText(const std::string& s);

// Exports the key `keyPath` ("HKEY_LOCAL_MACHINE\Software\X") with everything below it, or every
// hive when it is empty, as REGEDIT4 text with LF line ends. Keys and values are sorted without
// regard to case, so two exports diff cleanly. Printable strings are written "...", DWORDs as
// dword:, everything else as hex: (REG_BINARY) or hex(N):. "" with a reason on failure.
std::string ExportRegText(const std::string& keyPath, std::string* error);

// Opens the machine's registry as the first registry call would, and tells why that fails (a
// damaged registry.db, a machine that cannot be written, a full disk); "" when it opens.
std::string RegistryProblem();

// Marks a key (created when missing) protected: it can then be opened or created only for
// reading (KEY_READ), and deleting it is refused, as with a restrictive access list.
bool ProtectKey(const std::string& keyPath, std::string* error);

}  // namespace platform
