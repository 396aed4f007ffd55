// SPDX-License-Identifier: MIT
// OLE on a thread: how many OleInitialize calls are not yet balanced by OleUninitialize.
#pragma once

namespace platform {

// The calling thread's count of unbalanced successful OleInitialize calls.
int OleInitCount();

}  // namespace platform
