// SPDX-License-Identifier: MIT
// The answers ANSWER.EXE gives, read from TIDALIX_ANSWERS as the machine's scripted screen reads
// them: comma-separated, blanks (space, tab, CR, LF) around an entry dropped, a-z taken as A-Z.
// An empty entry stays in its place as an answer no box takes; a list of blanks only has none.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> SplitAnswers(const char* list) {
  std::vector<std::string> answers;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char* p = list;
  while (blank(*p)) ++p;
  if (*p == '\0') return answers;
  for (p = list;; ++p) {
    const char* start = p;
    while (*p != ',' && *p != '\0') ++p;
    const char* end = p;
    while (start < end && blank(*start)) ++start;
    while (end > start && blank(end[-1])) --end;
    std::string item;
    for (const char* q = start; q < end; ++q) item += (char)(*q >= 'a' && *q <= 'z' ? *q - 'a' + 'A' : *q);
    answers.push_back(item);
    if (*p == '\0') break;
  }
  return answers;
}
