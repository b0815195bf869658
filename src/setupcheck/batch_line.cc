/*
 * Turns one line of a batch file into a BatchLine by working on its text alone. ParseBatchLine
 * strips blanks and a leading @, settles labels, comments and drive changes, then tries the table
 * of internal commands, and takes whatever is left as a program. A match goes to InternalCommand,
 * which reads the remainder as that command needs. For IF and FOR the command they run comes back
 * as text in `rest`, so a caller can pass it through ParseBatchLine again. The other functions
 * answer questions about a line's % signs or put CALL into it, and nothing here keeps state
 * between calls.
 */
#include "setupcheck/batch_line.h"

#include <cctype>
#include <cstring>

#include "textutil/text_helpers.h"

namespace setupcheck {

namespace {

struct Internal {
  // Must be upper case: StartsWithWord raises only the line's letters before it compares.
  const char* name;
  BatchKind kind;
};
// The interpreter's own commands, found before any program of that name.
// LH and LOADHIGH run the program that follows them (ParseBatchLine).
constexpr Internal kInternals[] = {
    {"REM", BatchKind::kNothing},       {"CD", BatchKind::kChangeDir},
    {"CHDIR", BatchKind::kChangeDir},   {"CALL", BatchKind::kCall},
    {"IF", BatchKind::kCondition},      {"FOR", BatchKind::kCondition},
    {"GOTO", BatchKind::kGoto},         {"SHIFT", BatchKind::kShift},
    {"LH", BatchKind::kProgram},        {"LOADHIGH", BatchKind::kProgram},
    {"BREAK", BatchKind::kInternal},    {"CHCP", BatchKind::kInternal},
    {"CLS", BatchKind::kInternal},      {"COPY", BatchKind::kInternal},
    {"CTTY", BatchKind::kInternal},     {"DATE", BatchKind::kInternal},
    {"DEL", BatchKind::kInternal},      {"DIR", BatchKind::kInternal},
    {"ECHO", BatchKind::kInternal},     {"ERASE", BatchKind::kInternal},
    {"EXIT", BatchKind::kInternal},     {"MD", BatchKind::kInternal},
    {"MKDIR", BatchKind::kInternal},    {"PATH", BatchKind::kInternal},
    {"PAUSE", BatchKind::kInternal},    {"PROMPT", BatchKind::kInternal},
    {"RD", BatchKind::kInternal},       {"REN", BatchKind::kInternal},
    {"RENAME", BatchKind::kInternal},   {"RMDIR", BatchKind::kInternal},
    {"SET", BatchKind::kInternal},      {"TIME", BatchKind::kInternal},
    {"TRUENAME", BatchKind::kInternal}, {"TYPE", BatchKind::kInternal},
    {"VER", BatchKind::kInternal},      {"VERIFY", BatchKind::kInternal},
    {"VOL", BatchKind::kInternal},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The test for NUL is needed because strchr also finds the terminator of `set`, so a NUL in the
// line would otherwise count as a member of every set.
bool In(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Where the interpreter ends a command's name or an argument.
bool EndsWord(char c) { return IsBlank(c) || In(c, "/,;=+<>|\""); }

// An internal command's name also ends at these (CD\LORD, CD.., ECHO.).
bool EndsInternalName(char c) { return EndsWord(c) || In(c, "\\.:[]"); }

// The result is a view into the same characters, so it lives only as long as the caller's text.
std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// `word` must be followed by the end of the text or by a character that ends an internal name. So
// "REM." matches REM, while "remark.bat" does not, because an "a" follows the three letters.
bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (textutil::UpperChar(text[i]) != word[i]) return false;
  }
  return text.size() == word.size() || EndsInternalName(text[word.size()]);
}

// The word at the start of `text` and what follows it, blanks skipped.
BatchLine SplitWord(BatchKind kind, std::string_view text) {
  // The character that ends the word stays in `rest` unless it is a blank: "igm.exe/M" gives
  // "igm.exe" and "/M". Text that begins with such a character gives an empty word.
  size_t end = 0;
  while (end < text.size() && !EndsWord(text[end])) ++end;
  return {kind, std::string(text.substr(0, end)), std::string(SkipBlanks(text.substr(end)))};
}

// The command an IF runs: after NOT, and ERRORLEVEL n, EXIST name or a
// comparison a==b. "" when the condition cannot be read.
std::string IfCommand(std::string_view text) {
  text = SkipBlanks(text);
  // NOT is three letters long; what follows it is read as a condition of its own.
  if (StartsWithWord(text, "NOT")) text = SkipBlanks(text.substr(3));
  if (StartsWithWord(text, "ERRORLEVEL") || StartsWithWord(text, "EXIST")) {
    // Skips the keyword up to the next blank, which leaves `text` at the number or file name.
    // Without a blank nothing remains, and the result is "".
    text = SkipBlanks(text.substr(text.find_first_of(" \t") == std::string_view::npos
                                      ? text.size()
                                      : text.find_first_of(" \t")));
  } else {
    const size_t equals = text.find("==");
    if (equals == std::string_view::npos) return "";
    // Moves to the right side of the comparison, whatever blanks stand around the ==. For "%1 ==
    // /M maint.exe" this leaves "/M maint.exe".
    text = SkipBlanks(text.substr(equals + 2));
  }
  // In both cases `text` now begins with the condition's last operand. Dropping it up to the next
  // blank leaves the command: "1 x.bat" gives "x.bat".
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return std::string(SkipBlanks(text.substr(end)));
}

// The command a FOR runs, after its DO.
std::string ForCommand(std::string_view text) {
  for (size_t at = 0; at + 2 <= text.size(); ++at) {
    // DO counts only as a word of its own, with a blank or the edge of the text on each side, so
    // the letters inside a name such as "doors" are passed over.
    if (at > 0 && !IsBlank(text[at - 1])) continue;
    if (textutil::UpperChar(text[at]) != 'D' || textutil::UpperChar(text[at + 1]) != 'O') continue;
    if (at + 2 < text.size() && !IsBlank(text[at + 2])) continue;
    return std::string(SkipBlanks(text.substr(at + 2)));
  }
  return "";
}

// `after` is the line from just behind the command's name, so it may begin with the character that
// ended the name, as "\LORD" does for CD\LORD.
BatchLine InternalCommand(const Internal& internal, std::string_view after) {
  BatchLine line{internal.kind, "", ""};
  const std::string_view rest = SkipBlanks(after);
  switch (internal.kind) {
    case BatchKind::kChangeDir:
      // The whole remainder is the target. SplitWord would cut it at characters such as a comma or
      // an equals sign.
      line.word = std::string(TrimEnd(rest));
      break;
    case BatchKind::kCall:
      return SplitWord(BatchKind::kCall, rest);
    case BatchKind::kProgram: {  // LH, LOADHIGH
      BatchLine loaded = SplitWord(BatchKind::kProgram, rest);
      // With no program to load, the line starts nothing and is reported as a plain internal
      // command.
      return loaded.word.empty() ? BatchLine{BatchKind::kInternal, "", ""} : loaded;
    }
    case BatchKind::kGoto:
      // The colon before the label is optional and dropped, so the word compares directly with the
      // word of a kLabel line.
      line.word = SplitWord(BatchKind::kGoto, rest.starts_with(':') ? rest.substr(1) : rest).word;
      break;
    case BatchKind::kCondition:
      // IF and FOR are the two rows of this kind, so the first letter tells them apart.
      line.rest = internal.name[0] == 'I' ? IfCommand(after) : ForCommand(after);
      break;
    default:
      break;
  }
  return line;
}

}  // namespace

BatchLine ParseBatchLine(std::string_view text) {
  text = SkipBlanks(text);
  if (text.starts_with('@')) text = SkipBlanks(text.substr(1));
  text = TrimEnd(text);
  // A "::" line must be caught before the test for a single colon, which would make a label of it.
  if (text.empty() || text.starts_with("::")) return {};
  if (text.starts_with(':'))
    return {BatchKind::kLabel, SplitWord(BatchKind::kLabel, text.substr(1)).word, ""};
  // Only a line that is nothing but a letter and a colon changes the drive; "D:X.BAT" goes on and
  // becomes a program.
  if (text.size() == 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])))
    return {BatchKind::kDriveChange, std::string(1, textutil::UpperChar(text[0])), ""};
  // The order of the rows does not matter: a match takes the whole name up to its end, so no line
  // can match two different names.
  for (const Internal& internal : kInternals) {
    if (StartsWithWord(text, internal.name))
      return InternalCommand(internal, text.substr(std::strlen(internal.name)));
  }
  return SplitWord(BatchKind::kProgram, text);
}

bool UsesFirstArgument(std::string_view line) {
  // Stops one short of the end because a % needs a character after it; a % that closes the line
  // refers to nothing.
  for (size_t at = 0; at + 1 < line.size(); ++at) {
    if (line[at] != '%') continue;
    if (line[at + 1] == '%') {
      // Steps over the second % so that it cannot pair with what follows. In "%%1" the loop goes
      // on at the "1" and finds no argument.
      ++at;  // %% stands for one %
      continue;
    }
    if (line[at + 1] == '1') return true;
  }
  return false;
}

// Any % counts, even one of a %% pair, so a true result means only that the text cannot be taken
// literally.
bool HoldsVariable(std::string_view text) { return text.find('%') != std::string_view::npos; }

std::string WithCall(std::string_view line) {
  // `at` ends up at the first character of the command, behind the blanks and the @. Everything
  // before it is copied unchanged, which keeps the line's indentation and its @.
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at < line.size() && line[at] == '@') ++at;
  while (at < line.size() && IsBlank(line[at])) ++at;
  return std::string(line.substr(0, at)) + "call " + std::string(line.substr(at));
}

}  // namespace setupcheck
