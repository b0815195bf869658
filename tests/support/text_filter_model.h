// A plain model of the text reader and the uninstall filter, for the
// fuzzer and the tests to compare the real ones with.
#ifndef QUOXCFG_TESTS_SUPPORT_TEXT_FILTER_MODEL_H_
#define QUOXCFG_TESTS_SUPPORT_TEXT_FILTER_MODEL_H_

#include <string>
#include <vector>

namespace testing_support {

// The lines a DOS text reader yields for `data`, read until the end: lines
// end at CR LF, CR or LF; a Ctrl-Z ends the text; an empty text is one
// empty line.
std::vector<std::string> ModelLines(const std::string& data);
// The lines kept, each ended by CR LF, of 3RDPARTY.DAT (`module_list`:
// without our entries, paired as LORD pairs them) or of MAINT.BAT (without
// our calls); *found says whether one of ours was there.
std::string ModelFilter(const std::vector<std::string>& lines, bool module_list, bool* found);

}  // namespace testing_support

#endif  // QUOXCFG_TESTS_SUPPORT_TEXT_FILTER_MODEL_H_
