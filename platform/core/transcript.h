// The transcript: when TIDALIX_TRANSCRIPT names a file, every box, dialog and broadcast message
// is appended to it as one JSON object on a line of its own, texts in UTF-8.
#pragma once

#include <string>

namespace platform {

// Appends one line (a complete JSON object, no newline) when a transcript is kept.
void AppendTranscript(const std::string& jsonObject);

}  // namespace platform
