// SPDX-License-Identifier: MIT
// "Did you mean": the known name nearest to a misspelt one, by edit distance.
#pragma once

#include <string>
#include <vector>

namespace tidalix {

// Insertions, deletions, substitutions and swaps of two neighbours that turn `a` into `b`,
// letters compared without regard to the case of A-Z.
size_t EditDistance(const std::string& a, const std::string& b);

// The candidate nearest to `word` when it is near enough to be meant (about a third of the word's
// length, at least one edit; a candidate that starts with the word,
// or that the word starts with, also counts), else
// the empty text, also when the word is one of the candidates. Ties go to the first candidate.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

// "; did you mean \"NAME\"?" for the nearest candidate, else the empty text.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace tidalix
