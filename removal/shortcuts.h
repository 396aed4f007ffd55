// SPDX-License-Identifier: MIT
// The shortcut pass: deletes every listed shortcut and tries to remove its folder after it.
#pragma once

void RemoveShortcuts();
