// The model is built without coverage: it is the yardstick, not the code
// under test, and lines of a megabyte pass through it.
#include "text_filter_model.h"

#include "dosfiles/text_file.h"
#include "textutil/text_helpers.h"

namespace fuzzing {

// The lines a DOS text reader yields for `data`, read until the end.
std::vector<std::string> ModelLines(const std::string& data) {
  std::string text = data.substr(0, data.find('\x1a'));
  std::vector<std::string> lines;
  size_t at = 0;
  do {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end;
    if (at < text.size()) at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
  } while (at < text.size());
  return lines;
}

// A line is looked at by its beginning, however long it is.
bool ModelNamesModule(const std::string& line) {
  std::string upper;
  for (char c : line.substr(0, dosfiles::kLineHeadBytes)) upper += textutil::UpperChar(c);
  return upper.find("QUOX.BAT") != std::string::npos;
}

std::string ModelFilter(const std::vector<std::string>& lines, bool drop_following) {
  std::string out;
  bool skip = false;
  for (const std::string& line : lines) {
    if (ModelNamesModule(line)) {
      if (drop_following) skip = true;
    } else {
      if (!skip) out += line + "\r\n";
      skip = false;
    }
  }
  return out;
}

}  // namespace fuzzing
