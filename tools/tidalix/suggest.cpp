// SPDX-License-Identifier: MIT
// Edit distance (optimal string alignment) and the nearest known name (see suggest.h).
#include "tools/tidalix/suggest.h"

#include <algorithm>

namespace tidalix {
namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

size_t EditDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  // Three rows of the table, in one block: two back (for swaps), one back, and the one being
  // filled. Names are short: a table for them stays on the stack.
  size_t small[3 * 33];
  std::vector<size_t> large(m + 1 > 33 ? 3 * (m + 1) : 0);
  size_t* rows = large.empty() ? small : large.data();
  size_t *twoBack = rows, *oneBack = rows + m + 1, *row = rows + 2 * (m + 1);
  for (size_t j = 0; j <= m; ++j) {
    twoBack[j] = row[j] = 0;
    oneBack[j] = j;
  }
  for (size_t i = 1; i <= n; ++i) {
    row[0] = i;
    for (size_t j = 1; j <= m; ++j) {
      size_t cost = Fold(a[i - 1]) == Fold(b[j - 1]) ? 0 : 1;
      row[j] = std::min({oneBack[j] + 1, row[j - 1] + 1, oneBack[j - 1] + cost});
      if (i > 1 && j > 1 && Fold(a[i - 1]) == Fold(b[j - 2]) && Fold(a[i - 2]) == Fold(b[j - 1]))
        row[j] = std::min(row[j], twoBack[j - 2] + 1);
    }
    size_t* oldest = twoBack;
    twoBack = oneBack;
    oneBack = row;
    row = oldest;
  }
  return oneBack[m];
}

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  if (word.empty()) return "";
  for (const std::string& c : candidates)
    if (c == word) return "";  // a known name is meant as it stands
  const size_t limit = std::max<size_t>(1, (word.size() + 1) / 3);
  std::string best;
  size_t bestDistance = limit + 1;
  for (const std::string& c : candidates) {
    // The distance is at least the difference in length: a name that much longer or shorter
    // needs no table to be found too far.
    const size_t apart = c.size() > word.size() ? c.size() - word.size() : word.size() - c.size();
    size_t d = apart > limit ? limit + 1 : EditDistance(word, c);
    // A word that starts a longer name ("inst" for "install"), or that a name starts
    // ("selfregister" for "selfreg"), is near it.
    const std::string& shorter = c.size() < word.size() ? c : word;
    const std::string& longer = c.size() < word.size() ? word : c;
    if (d > limit && shorter.size() >= 3 && EditDistance(shorter, longer.substr(0, shorter.size())) == 0) d = limit;
    if (d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
  std::string n = Nearest(word, candidates);
  return n.empty() ? "" : "; did you mean \"" + n + "\"?";
}

}  // namespace tidalix
