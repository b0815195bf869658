// JSON text for the documents the command line prints for scripts.
#ifndef QUOXCFG_CLI_JSON_TEXT_H_
#define QUOXCFG_CLI_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace cli {

// `utf8` as a JSON string, quotes included: quotes, backslashes and control
// characters escaped. Give it text as the terminal shows it (textutil's
// VisibleText, VisibleHostText), which is UTF-8 throughout.
std::string JsonString(std::string_view utf8);

// A JSON string, or null for an empty text.
std::string JsonStringOrNull(std::string_view utf8);

}  // namespace cli

#endif  // QUOXCFG_CLI_JSON_TEXT_H_
