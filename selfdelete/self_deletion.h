// SPDX-License-Identifier: MIT
// The self-deletion: the last step of a confirmed uninstall hands the deletion of the
// executable and of the install folder to a hidden batch file at the root of the drive.
#pragma once

// Writes "Delme.bat", registers it for deletion at the next start, and starts it hidden at idle
// priority. Reads IsNT, AppInstance and InstallFolder; leaves InstallFolder and WorkPath holding
// short forms and the current directory at the drive root. Reports nothing.
void ScheduleSelfDeletion();
