// SPDX-License-Identifier: MIT
// The machine's log of what its programs did. Every process that runs a program of the machine
// appends, to MACHINE/log/PROGRAM.jsonl (PROGRAM: the executable's file name), one JSON object
// per line, texts in UTF-8, each with the "process" id:
//
//   {"kind":"run","program":"C:\\...\\REMOVER.EXE","commandLine":"...","process":812}
//   {"kind":"file","op":"delete","path":"C:\\...\\TOOL.EXE","error":0,"process":812}
//   {"kind":"folder","op":"remove","path":"C:\\...\\Help","error":145,"process":812}
//   {"kind":"key","op":"delete","path":"HKEY_LOCAL_MACHINE\\Software\\X","error":0,"process":812}
//   {"kind":"key","op":"set value","path":"HKEY_...\\SharedDLLs","value":"C:\\...","data":"1","error":0,...}
//   and every box, dialog and broadcast line of the transcript (transcript.h).
//
// "error" is the Win32 error code of the call, 0 when it succeeded. The log is a record for
// whoever watches the machine, never state a program reads, so it is written with plain host
// calls in append-mode writes of whole lines, and a failure to write it is ignored. Lines are
// gathered and written together at most 10 ms (or 64 KiB) later, at every box and process
// start, and at the process's exit; a process killed from outside loses its last few ms.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether this process keeps the log: it runs a program of a machine.
bool OperationLogActive();

// Host path of this program's log ("" when none is kept).
std::string OperationLogPath();

// A file ("file": delete, clear read-only, move, delete at restart, unload font, ...) or folder
// ("folder": remove) operation (both texts that never change, such as literals) on `ansiPath` (as the program gave it;
// made absolute here), with the call's Win32 error (0: it succeeded); `to` is a move's new name. `normal` tells that
// the caller already found `ansiPath` absolute and normal (IsNormalPath), which spares a second look.
void LogFileOperation(const char* kind, const char* op, const char* ansiPath, unsigned long error,
                      const char* to = nullptr, bool normal = false);
// A registry operation on the key `keyPath` (a full "HKEY_...\..." path, ANSI) and, for
// values, the value's name and its new data in words.
void LogKeyOperation(const char* op, const std::string& keyPath, unsigned long error, const char* valueName = nullptr,
                     const std::string* data = nullptr);
// A line of the transcript, mirrored into the log with the process id (written at once, with
// every line before it).
void LogTranscriptLine(const std::string& jsonObject);
// Appends `text` as a JSON string (quotes included), as the library's compact dump writes it:
// bytes that are no UTF-8 become U+FFFD. The log's lines and the transcript's are made with it,
// without a document per line.
void AppendJsonString(std::string* out, std::string_view text);
// Writes the lines gathered so far.
void FlushOperationLog();
// The first line of a run: the program and its command line.
void LogRunStart();

// Full path texts for key handles the program opened, kept as it opened them, so that a
// registry operation on a handle can name its key. Root handles name their hive.
void NoteKeyHandle(const void* handle, const void* parent, const char* subKey);
void ForgetKeyHandle(const void* handle);
std::string KeyHandlePath(const void* handle, const char* subKey);

}  // namespace platform
