// SPDX-License-Identifier: MIT
// The run's own log file (/LOG=FILE) and its account of what stayed: one line of plain text in
// the system's code page for every operation (removed, kept and why, asked and the answer), and
// the count of listed things that stayed, which gives an unattended run its exit code.
#pragma once

#include "windows.h"

// The exit code of an unattended run (/S) when something the block lists stayed.
#define EXIT_SOMETHING_STAYED 1

// Listed things that stayed in this run: files, shortcuts and registry keys.
extern int StayedCount;

// Size of the list of what the system refused to remove (REFUSED_NAMES).
#define REFUSED_NAMES_SIZE 768
// The names of the listed things that stayed because the system refused them to this user
// (access denied: a key or file of all users, uninstalled without an administrator's rights), one
// a line, cut with a line "..." when they do not all fit; the completion tells them.
extern char RefusedNames[REFUSED_NAMES_SIZE];

// The log file named by /LOG= (empty for none); set by the command-line scan.
extern char LogFileName[MAX_PATH];

// Creates the log file anew when one was named; a file that cannot be made logs nothing.
void OpenRunLog();
// Closes the log file.
void CloseRunLog();

// Writes "WHAT SUBJECT" and, when `why` is not null, " (WHY)", as one line. A write that fails
// is let go: the uninstall goes on.
void LogLine(const char* what, const char* subject, const char* why);
// Logs a listed thing that stayed, and counts it.
void LogStayed(const char* subject, const char* why);
// Logs a failed deletion of `subject` by its error: "in use or refused" and the error number;
// one the system refused (ERROR_ACCESS_DENIED) as LogRefused does.
void LogNotRemoved(const char* subject, DWORD error);
// Logs a listed thing that stayed because the system refused it to this user, counts it and
// adds its name to RefusedNames.
void LogRefused(const char* subject, const char* why);
// Logs the removal of the registry key `subKey` under the predefined key `root`, or, when
// `status` is not 0, that it stays (counted) or was not there.
void LogKey(ULONG_PTR root, const char* subKey, LONG status);
// The name of a box's answer: OK, Cancel, Yes, No, Yes to all, No to all, or "no answer".
const char* AnswerName(int answer);
