// SPDX-License-Identifier: MIT
// What the registry store's own files share and nothing else uses: the failure this thread's
// statements last met, the shorthands for running a statement, and the statement cache's life
// beside its connection (made when the connection is configured, dropped when it is closed), and
// the file layer the connections write their journal through.
#pragma once

#include <sqlite3.h>

#include "platform/advapi32/regstore.h"

namespace platform::regstore {

// The SQLite code of the last statement of this thread that failed (a planned failure gives the
// code its errno stands for), which decides the Win32 code a failed call answers. NoteFailure
// sets it and answers `code`; ClearFailure sets it back to SQLITE_OK.
int NoteFailure(int code);
int LastFailure();
void ClearFailure();
// The Win32 code of the last failure noted on this thread.
LONG Failed();

// Runs a statement that returns no rows we need (rows are stepped over).
LONG Exec(sqlite3* db, const char* sql);

// Runs a statement expected to finish without rows.
inline LONG Done(Statement& s) { return s.Next() == SQLITE_DONE ? ERROR_SUCCESS : Failed(); }

// Gives a new connection its statement cache; statements of a connection without one are
// prepared for each use.
void AttachStatementCache(sqlite3* db);
// Finalizes the connection's cached statements and forgets its cache, before it is closed.
void DropStatementCache(sqlite3* db);

// The name of the file layer the registry's connections open their files through
// (regstore_journal.cpp), registered on first use; null when it cannot be, and the default
// layer is used.
const char* JournalLayer();

}  // namespace platform::regstore
