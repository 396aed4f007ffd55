// SPDX-License-Identifier: MIT
// Trailing-backslash helpers for the program's paths. They test and change only the last byte,
// with no regard for double-byte characters.
#pragma once

// Appends one backslash unless the text is empty or already ends with one.
void AppendSeparator(char* text);
// Removes one trailing backslash from a text longer than three bytes (so C:\ keeps its own).
void StripSeparator(char* text);
