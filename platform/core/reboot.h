// SPDX-License-Identifier: MIT
// The machine's restart: what Windows does at its next start with the work a program left for
// it. On NT the pending file operations of the Session Manager key (PendingFileRenameOperations:
// pairs of source and destination, an empty destination deleting the source); on 95 the
// [Rename] section of WININIT.INI in the Windows folder (NUL=path deletes, dest=source renames),
// after which the file becomes WININIT.BAK. Both then reload the fonts. No process of the machine
// runs at that point, so nothing is in use: the operations go straight to the files.
//
// The operations were left by programs of the machine, and a program may still be running while
// the tool restarts: each one acts through the folder that holds its entry, opened beneath the
// machine folder with no link followed, and the whole restart runs in a child confined to the
// machine as its programs are, where the kernel can confine.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Restarts the current machine. `report` gets one line per operation ("deleted C:\X",
// "renamed C:\A to C:\B", "could not delete C:\X: reason"). False, with `error`, when there is no
// machine or the pending operations cannot be read or cleared.
bool RebootMachine(std::string* report, std::string* error);

// The entries of WININIT.INI's [Rename] section, in file order: (left side, right side), blanks
// around each trimmed. Lines without "=", comments (;) and other sections are skipped; the
// section name matches without regard to case, and a second [Rename] section counts as well.
std::vector<std::pair<std::string, std::string>> ReadRenameSection(std::string_view text);

// The pairs of a PendingFileRenameOperations value (REG_MULTI_SZ data): (source, destination),
// with the "\??\" prefix kept. An odd string left at the end is dropped.
std::vector<std::pair<std::string, std::string>> ReadPendingOperations(std::string_view data);

}  // namespace platform
