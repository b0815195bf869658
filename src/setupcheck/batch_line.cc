/*
 * Turns the text of one batch line into a BatchLine that says what kind of command it is and which
 * words matter. ParseBatchLine strips the @ and the redirections, then ParseCommand cuts off the
 * first word and looks it up among the shell's own commands before it takes it for a drive change
 * or a program. A command carried by an IF, CALL or LH stays plain text in the result and is not
 * parsed further here. ParseBatchLine replaces no % parameters, so a caller that wants them
 * replaced has to run ExpandLine first. The functions share no changing state.
 */
#include "setupcheck/batch_line.h"

#include <cstring>

#include "setupcheck/shell_reader.h"
#include "textutil/text_helpers.h"

namespace setupcheck {

namespace {

// Names have to be in capitals, as InternalNamed raises only the line's letters before it
// compares.
struct Internal {
  const char* name;
  BatchKind kind;
};
// The commands of DOSBox 0.74-3's shell, found before any program of that
// name. FOR, BREAK, CTTY, DATE, TIME and VOL are not among them: the shell
// looks for a program of that name.
constexpr Internal kInternals[] = {
    {"REM", BatchKind::kNothing},
    {"CD", BatchKind::kChangeDir},
    {"CHDIR", BatchKind::kChangeDir},
    {"CALL", BatchKind::kCall},
    {"IF", BatchKind::kIf},
    {"GOTO", BatchKind::kGoto},
    {"SHIFT", BatchKind::kShift},
    {"LH", BatchKind::kLoadHigh},
    {"LOADHIGH", BatchKind::kLoadHigh},
    {"PATH", BatchKind::kSetPath},
    {"SET", BatchKind::kSetPath},
    {"ATTRIB", BatchKind::kInternal},
    {"CHOICE", BatchKind::kInternal},
    {"CLS", BatchKind::kInternal},
    {"COPY", BatchKind::kInternal},
    {"DEL", BatchKind::kInternal},
    {"DELETE", BatchKind::kInternal},
    {"DIR", BatchKind::kInternal},
    {"ECHO", BatchKind::kInternal},
    {"ERASE", BatchKind::kInternal},
    {"EXIT", BatchKind::kInternal},
    {"HELP", BatchKind::kInternal},
    {"MD", BatchKind::kInternal},
    {"MKDIR", BatchKind::kInternal},
    {"PAUSE", BatchKind::kInternal},
    {"RD", BatchKind::kInternal},
    {"RMDIR", BatchKind::kInternal},
    {"REN", BatchKind::kInternal},
    {"RENAME", BatchKind::kInternal},
    {"SUBST", BatchKind::kInternal},
    {"TYPE", BatchKind::kInternal},
    {"VER", BatchKind::kInternal},
};

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && textutil::IsBlankOrTab(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view SkipBlanksAndEquals(std::string_view text) {
  while (!text.empty() && (textutil::IsBlankOrTab(text.front()) || text.front() == '='))
    text.remove_prefix(1);
  return text;
}

// Blanks inside the text stay, so CD keeps a name such as "MY DIR" whole.
std::string_view Trim(std::string_view text) {
  text = SkipBlanks(text);
  while (!text.empty() && textutil::IsBlankOrTab(text.back())) text.remove_suffix(1);
  return text;
}

// Only `text` is raised to capitals: `upper` has to be in capitals already, or its letters never
// match.
bool SameWord(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (textutil::UpperChar(text[i]) != upper[i]) return false;
  }
  return true;
}

bool StartsWithWord(std::string_view text, std::string_view upper) {
  return text.size() >= upper.size() && SameWord(text.substr(0, upper.size()), upper);
}

const Internal* InternalNamed(std::string_view word) {
  // The shortest names in the table have two letters (CD) and the longest eight (LOADHIGH). An
  // entry outside that range would never be found unless these limits change with it.
  if (word.size() < 2 || word.size() > 8) return nullptr;
  const char first = textutil::UpperChar(word[0]);
  for (const Internal& internal : kInternals) {
    if (internal.name[0] != first) continue;
    if (SameWord(word, internal.name)) return &internal;
  }
  return nullptr;
}

// The word at the start of `text` up to a blank (or also an =), and the
// text after it.
std::pair<std::string_view, std::string_view> TakeWord(std::string_view text, bool at_equals) {
  // Both parts are views into `text`, and the second still begins with the blank or = that ended
  // the word. Callers that want what follows have to skip it themselves.
  size_t end = 0;
  while (end < text.size() && !textutil::IsBlankOrTab(text[end]) &&
         !(at_equals && text[end] == '='))
    ++end;
  return {text.substr(0, end), text.substr(end)};
}

// The shell takes redirections off the line before it runs it, and a pipe
// ends the first command.
std::string WithoutRedirections(std::string_view text) {
  bool plain = true;
  for (char c : text) plain = plain && c != '<' && c != '>' && c != '|';
  if (plain) return std::string(text);
  std::string kept;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '|') break;
    if (c != '<' && c != '>') {
      kept += c;
      continue;
    }
    while (at + 1 < text.size() && text[at + 1] == '>') ++at;
    while (at + 1 < text.size() && textutil::IsBlankOrTab(text[at + 1])) ++at;
    // The file name goes too, up to a blank or the next redirection: "echo hi >> log.txt /x"
    // becomes "echo hi  /x", with the blanks from both sides of the redirection left in.
    while (at + 1 < text.size() && !textutil::IsBlankOrTab(text[at + 1]) &&
           !std::strchr("<>|", text[at + 1]))
      ++at;
  }
  return kept;
}

Condition ErrorLevel(Condition condition, std::string_view text) {
  condition.test = Condition::kErrorLevel;
  // 10 is the length of ERRORLEVEL. No blank is needed after it: "ERRORLEVEL1 goto x" gives the
  // number "1" and the command "goto x". A number that is missing or holds anything but digits
  // makes the condition unreadable.
  auto [number, after] = TakeWord(SkipBlanksAndEquals(text.substr(10)), false);
  condition.unreadable = number.empty() || number.find_first_not_of("0123456789") == 0;
  const size_t digits = number.find_first_not_of("0123456789");
  if (digits != std::string_view::npos) condition.unreadable = true;
  condition.command = std::string(SkipBlanks(after));
  return condition;
}

Condition Exist(Condition condition, std::string_view text) {
  condition.test = Condition::kExist;
  auto [name, after] = TakeWord(SkipBlanks(text.substr(6)), false);
  condition.unreadable = name.empty();
  condition.left = std::string(name);
  condition.command = std::string(SkipBlanks(after));
  return condition;
}

// word1==word2 command: each word ends at a blank or an =.
Condition Compare(Condition condition, std::string_view text) {
  auto [left, after_left] = TakeWord(text, true);
  // "a == b goto x" leaves " == b goto x" after the left word. The first = is at 1, so the right
  // side is read from 3 on: right is "b" and the command "goto x". A single = makes the condition
  // unreadable, and then neither words nor command are filled in.
  const size_t equals = after_left.find('=');
  if (equals == std::string_view::npos || equals + 1 >= after_left.size() ||
      after_left[equals + 1] != '=') {
    condition.unreadable = true;
    return condition;
  }
  auto [right, after_right] = TakeWord(SkipBlanksAndEquals(after_left.substr(equals + 2)), true);
  condition.left = std::string(left);
  condition.right = std::string(right);
  // The one character dropped is the blank or = that ended the right word. With nothing after that
  // word the command is left as it was.
  if (!after_right.empty())
    condition.command = std::string(SkipBlanksAndEquals(after_right.substr(1)));
  return condition;
}

Condition ParseCondition(std::string_view text) {
  Condition condition;
  text = SkipBlanksAndEquals(text);
  // Each NOT flips the condition, so two of them cancel out. The character after it is checked so
  // that a word such as NOTE in "NOTE==x" goes to Compare whole.
  while (StartsWithWord(text, "NOT") &&
         (text.size() == 3 || textutil::IsBlankOrTab(text[3]) || text[3] == '=')) {
    text = SkipBlanksAndEquals(text.substr(3));
    condition.negated = !condition.negated;
  }
  if (StartsWithWord(text, "ERRORLEVEL")) return ErrorLevel(condition, text);
  // EXIST counts only with a blank right after it; "EXIST==x" is a comparison of two words.
  if (StartsWithWord(text, "EXIST") && text.size() > 5 && text[5] == ' ')
    return Exist(condition, text);
  return Compare(condition, text);
}

// PATH's value: after blanks and =, "" for none (it then shows the PATH).
// SET's: what follows PATH= in any case; nullopt for another variable.
std::optional<std::string> NewPath(const Internal& internal, std::string_view after) {
  // The first letter is enough to tell PATH from SET, because only these two have kind kSetPath in
  // the table. Another kSetPath command would need a better test.
  if (internal.name[0] == 'P') {
    while (!after.empty() && (after.front() == ' ' || after.front() == '=')) after.remove_prefix(1);
    if (after.empty()) return std::nullopt;
    return std::string(after);
  }
  after = SkipBlanks(after);
  const size_t equals = after.find('=');
  // The name has to match exactly up to the =, so "SET PATH =C:\" counts as another variable. "SET
  // PATH=" does match and gives an empty path, which is not the same as nullopt.
  if (equals == std::string_view::npos || !SameWord(after.substr(0, equals), "PATH"))
    return std::nullopt;
  return std::string(after.substr(equals + 1));
}

BatchLine InternalCommand(const Internal& internal, std::string_view after) {
  BatchLine line{internal.kind, "", "", {}};
  switch (internal.kind) {
    case BatchKind::kChangeDir:
      line.word = std::string(Trim(after));
      break;
    case BatchKind::kCall:
    case BatchKind::kLoadHigh:
      line.rest = std::string(SkipBlanks(after));
      break;
    case BatchKind::kIf:
      line.condition = ParseCondition(after);
      break;
    case BatchKind::kGoto: {
      std::string_view label = SkipBlanks(after);
      // One colon is dropped, so "GOTO :END now" and "GOTO END" both give "END", the form in which
      // LabelOf returns a label.
      if (label.starts_with(':')) label.remove_prefix(1);
      line.word = std::string(TakeWord(label, false).first);
      break;
    }
    // A line that gives PATH no new value, such as a bare PATH or a SET of another variable,
    // becomes an ordinary internal command, so that kSetPath always comes with a value in `rest`.
    case BatchKind::kSetPath:
      if (std::optional<std::string> path = NewPath(internal, after))
        line.rest = std::move(*path);
      else
        line.kind = BatchKind::kInternal;
      break;
    default:
      break;
  }
  return line;
}

bool IsDriveChange(std::string_view word) {
  return (word.size() == 2 && word[1] == ':') ||
         (word.size() == 3 && word[1] == ':' && word[2] == '\\');
}

// A command as the shell runs it (an IF's, CALL's and LH's too).
BatchLine ParseCommand(std::string_view text) {
  text = SkipBlanks(text);
  size_t end = 0;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (textutil::IsBlankOrTab(c) || c == '/' || c == '=') break;
    // An internal command may run straight into a dot or backslash: "CD..\GAMES" is CD with
    // "..\GAMES". If what stands before it is no such command, the scan goes on, so
    // "C:\GAME\PLAY.EXE" stays one word.
    if (c != '.' && c != '\\') continue;
    if (const Internal* internal = InternalNamed(text.substr(0, end)))
      return InternalCommand(*internal, text.substr(end));
  }
  const std::string_view word = text.substr(0, end);
  if (word.empty()) return {};
  if (const Internal* internal = InternalNamed(word))
    return InternalCommand(*internal, text.substr(end));
  // Only the bare drive counts, "D:" or "D:\"; anything longer is a program's path.
  if (IsDriveChange(word)) return {BatchKind::kDriveChange, std::string(word), "", {}};
  return {BatchKind::kProgram, std::string(word), std::string(text.substr(end)), {}};
}

}  // namespace

std::string ExpandLine(std::string_view line, const Expansion& expansion) {
  if (line.find('%') == std::string_view::npos) return std::string(line);
  std::string out;
  // What stays unknown keeps its text, between marks, for the messages.
  auto marked = [&out](char mark, std::string_view text) {
    out += mark;
    out += text;
    out += mark;
  };
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] != '%') {
      out += line[at];
      continue;
    }
    if (at + 1 == line.size()) break;  // a % at the end stands for nothing
    const char next = line[at + 1];
    if (next == '%') {
      out += '%';
      ++at;
    } else if (next >= '0' && next <= '9') {
      // A digit right after the % is taken before any name is looked for, so "%1%" is parameter 1
      // followed by a lone % at the end, which is dropped. The text between the marks stays "%1".
      marked(next - '0' == expansion.argument ? kArgumentMark : kUnknownMark, line.substr(at, 2));
      ++at;
    } else if (const size_t close = line.find('%', at + 1); close == std::string_view::npos) {
      // With no second % to close a name, only the % itself is marked; the text after it is copied
      // as usual.
      marked(kUnknownMark, "%");
    } else {
      const std::string_view name = line.substr(at + 1, close - at - 1);
      // No line of the shell's is longer than kShellLineBytes: a PATH that
      // would make this one longer (PATH %PATH%;%PATH% doubles it on each
      // line) is not known here.
      if (SameWord(name, "PATH") && expansion.path &&
          out.size() + expansion.path->size() <= kShellLineBytes)
        out += *expansion.path;
      else
        marked(kUnknownMark, line.substr(at, close - at + 1));
      // Goes on after the closing %. The inserted PATH is not scanned again, so a % inside it
      // stays as it is.
      at = close;
    }
  }
  return out;
}

// Undoes only the marking: a marked "%1" reads "%1" again, while a PATH that was filled in stays
// filled in.
std::string Unmarked(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != kUnknownMark && c != kArgumentMark) out += c;
  }
  return out;
}

bool HoldsMark(std::string_view text) {
  for (char c : text) {
    if (c == kUnknownMark || c == kArgumentMark) return true;
  }
  return false;
}

// Narrower than HoldsMark: text that is merely unknown does not count.
bool HoldsArgument(std::string_view text) {
  return text.find(kArgumentMark) != std::string_view::npos;
}

BatchLine ParseBatchLine(std::string_view line) {
  if (line.starts_with('@')) line.remove_prefix(1);
  // The stripped text lives only until this call ends, so ParseCommand has to copy whatever it
  // puts into the result.
  return ParseCommand(WithoutRedirections(line));
}

// Looks at the very first character only, while LabelOf also finds a label behind blanks: "  :END"
// is no label line here but has the label "END".
bool IsLabelLine(std::string_view raw) { return raw.starts_with(':'); }

// nullopt means the line holds no label; a colon with nothing after it gives an empty label
// instead. "  : =END rest" gives "END".
std::optional<std::string> LabelOf(std::string_view raw) {
  size_t first = 0;
  while (first < raw.size() &&
         (raw[first] == ' ' || raw[first] == '\t' || raw[first] == '\x1b' || raw[first] == '\x08'))
    ++first;
  if (first == raw.size() || raw[first] != ':') return std::nullopt;
  std::string kept;
  for (char c : raw) {
    // Without the cast, characters above 127 would be negative where char is signed, and would be
    // dropped along with the control characters.
    if (static_cast<unsigned char>(c) > 31) kept += c;
  }
  std::string_view text = SkipBlanks(kept);
  if (!text.starts_with(':')) return std::nullopt;
  text.remove_prefix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '=')) text.remove_prefix(1);
  size_t end = 0;
  while (end < text.size() && text[end] != ' ' && text[end] != '=') ++end;
  return std::string(text.substr(0, end));
}

// Labels that differ only in case get the same key.
std::string LabelKey(std::string_view label) { return textutil::UpperString(label); }

// The call goes in after any leading blanks and @, so the line still starts with its @: "@play /x"
// becomes "@call play /x".
std::string WithCall(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && textutil::IsBlankOrTab(line[at])) ++at;
  if (at < line.size() && line[at] == '@') ++at;
  while (at < line.size() && textutil::IsBlankOrTab(line[at])) ++at;
  return std::string(line.substr(0, at)) + "call " + std::string(line.substr(at));
}

}  // namespace setupcheck
