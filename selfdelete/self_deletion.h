// SPDX-License-Identifier: MIT
// The self-deletion: the last step of a confirmed uninstall hands the deletion of the
// executable and of the install folder to a hidden batch file at the root of the drive (for a
// per-user product, in the user's folder for temporary files).
#pragma once

// Writes "Delme.bat", registers it for deletion at the next start (or, when the program runs as
// the invoker, has it delete itself), and starts it hidden at idle priority. Reads IsNT,
// AppInstance, InstallFolder and the program's manifest; leaves InstallFolder and WorkPath
// holding short forms and the current directory at the drive root (the temporary folder).
// Reports nothing.
void ScheduleSelfDeletion();
