/*
 * Scores a typed word against a fixed list by edit distance and, when none is near enough, looks
 * for the single word it begins. A tie for the nearest gives "" at once, without trying
 * beginnings.
 */
#include "cli/nearest_word.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "textutil/text_helpers.h"

namespace cli {

namespace {

// Edits from one word to the other, a swap of two neighbours counting as one.
size_t Slips(const std::string& a, const std::string& b) {
  // d[i][j] holds the edits from a's first i letters to b's first j.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // A swap counts once: "statsu" reaches "status" in 1 where plain edits take 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string NearestWord(std::string_view typed, std::initializer_list<std::string_view> known) {
  const std::string word = textutil::LowerString(typed);
  // A word of dashes alone has 0 letters, npos being cut to the size.
  const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
  if (letters < 3) return "";
  const size_t allowed = letters <= 4 ? 1 : 2;
  std::string nearest;
  // One past the limit, so a candidate must lie within it to be taken.
  size_t fewest = allowed + 1;
  bool tied = false;
  for (std::string_view candidate : known) {
    const size_t slips = Slips(word, std::string(candidate));
    if (slips < fewest) {
      fewest = slips;
      nearest = candidate;
      tied = false;
    } else if (slips == fewest) {
      tied = true;
    }
  }
  if (!nearest.empty()) return tied ? "" : nearest;
  int begun = 0;
  for (std::string_view candidate : known) {
    if (candidate.starts_with(word)) {
      nearest = candidate;
      ++begun;
    }
  }
  return begun == 1 ? nearest : "";
}

}  // namespace cli
