// SPDX-License-Identifier: MIT
// Identifiers of the program's resources, shared by the resource script and the code.
#ifndef TIDALIX_RES_RESOURCE_H
#define TIDALIX_RES_RESOURCE_H

#define IDD_WRITEPROTECTED 109
#define IDI_MAIN 800
#define IDC_MESSAGE 1000
#define IDC_YESALL 1001
#define IDC_NOALL 1002

#endif
