// The known word a mistyped one was most likely meant to be, for a usage
// error that can say "did you mean install?".
#ifndef QUOXCFG_CLI_NEAREST_WORD_H_
#define QUOXCFG_CLI_NEAREST_WORD_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace cli {

// The one word of `known` within a typing slip or two of `typed` (letters
// swapped, left out, added or changed, in either case; one slip for words of
// up to four letters), else the one word that `typed` begins, else "". Words
// of fewer than three letters (after their dashes) are too short to guess at.
std::string NearestWord(std::string_view typed, std::initializer_list<std::string_view> known);

}  // namespace cli

#endif  // QUOXCFG_CLI_NEAREST_WORD_H_
