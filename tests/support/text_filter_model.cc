// The fuzzer builds the model without coverage: it is the yardstick, not the
// code under test, and lines of a megabyte pass through it.
#include "text_filter_model.h"

#include "dosfiles/text_file.h"
#include "textutil/text_helpers.h"

namespace testing_support {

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

namespace {

std::string Upper(const std::string& text) {
  std::string upper;
  for (char c : text) upper += textutil::UpperChar(c);
  return upper;
}

// The name after any drive and path.
std::string LastName(const std::string& word) {
  const size_t cut = word.find_last_of("\\/:");
  return Upper(cut == std::string::npos ? word : word.substr(cut + 1));
}

// A line is looked at by its beginning, however long it is.
std::string Head(const std::string& line) { return line.substr(0, dosfiles::kLineHeadBytes); }

bool IsOurLauncher(const std::string& whole) {
  const std::string line = Head(whole);
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  const size_t end = line.find_first_of(" \t", start);
  return LastName(line.substr(start, end == std::string::npos ? end : end - start)) == "QUOX.BAT";
}

bool IsOurCall(const std::string& whole) {
  const std::string line = Head(whole);
  const char* kEnds = " \t/,;=+<>|";
  size_t start = line.find_first_not_of(" \t@");
  if (start == std::string::npos) return false;
  size_t end = line.find_first_of(kEnds, start);
  std::string word = line.substr(start, end == std::string::npos ? end : end - start);
  if (Upper(word) == "CALL") {
    start = line.find_first_not_of(" \t,;=", start + 4);
    if (start == std::string::npos) return false;
    end = line.find_first_of(kEnds, start);
    word = line.substr(start, end == std::string::npos ? end : end - start);
  }
  const std::string name = LastName(word);
  return name == "QUOX.BAT" || name == "QUOX";
}

}  // namespace

std::string ModelFilter(const std::vector<std::string>& lines, bool module_list, bool* found) {
  std::string out;
  *found = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    bool ours = false;
    if (!module_list) {
      ours = IsOurCall(line);
    } else if (!line.starts_with(';')) {
      // An entry: this line and its text, the line after it.
      ours = IsOurLauncher(line);
      if (!ours) out += line + "\r\n";
      if (i + 1 < lines.size() && !ours) out += lines[i + 1] + "\r\n";
      *found |= ours;
      ++i;
      continue;
    }
    *found |= ours;
    if (!ours) out += line + "\r\n";
  }
  return out;
}

}  // namespace testing_support
