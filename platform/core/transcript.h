// SPDX-License-Identifier: MIT
// The transcript: when TIDALIX_TRANSCRIPT names a file, every box, dialog and broadcast message
// is appended to it as one JSON object on a line of its own, texts in UTF-8.
#pragma once

#include <string>

namespace platform {

// Appends one line (a complete JSON object, no newline) when a transcript is kept.
void AppendTranscript(const std::string& jsonObject);

// Appends `line` and a newline to the host file `path` (made when missing; through a link only
// when `followLink`) in one append-mode write, with plain host calls; false when it cannot.
bool AppendRecordLine(const std::string& path, const std::string& line, bool followLink);
// The same for whole lines that end with their own newlines.
bool AppendRecordText(const std::string& path, const std::string& text, bool followLink);

}  // namespace platform
