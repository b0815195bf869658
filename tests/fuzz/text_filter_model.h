// A plain model of the text reader and the uninstall filter, for the fuzzer
// to compare the real ones with.
#ifndef QUOXCFG_TESTS_FUZZ_TEXT_FILTER_MODEL_H_
#define QUOXCFG_TESTS_FUZZ_TEXT_FILTER_MODEL_H_

#include <string>
#include <vector>

namespace fuzzing {

// The lines a DOS text reader yields for `data`, read until the end: lines
// end at CR LF, CR or LF; a Ctrl-Z ends the text; an empty text is one
// empty line.
std::vector<std::string> ModelLines(const std::string& data);
// The line, upper-cased, contains "QUOX.BAT".
bool ModelNamesModule(const std::string& line);
// The lines kept, each ended by CR LF.
std::string ModelFilter(const std::vector<std::string>& lines, bool drop_following);

}  // namespace fuzzing

#endif  // QUOXCFG_TESTS_FUZZ_TEXT_FILTER_MODEL_H_
