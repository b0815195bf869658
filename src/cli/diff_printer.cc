/*
 * Prints one file's change as a status line and, where needed, a unified diff. PrintChange
 * compares the two texts and hands the edit runs to PrintHunks, which has Hunks group them with
 * context and then walks both texts once, forwards, with a cursor on each. The template argument
 * decides how a line is written: ExactLine passes the bytes through, ShownLine turns them into
 * visible glyphs and cuts long lines. Lines are streamed in pieces, so both classes must cope with
 * a line split at any byte.
 */
#include "cli/diff_printer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/line_ends.h"
#include "textutil/cp437.h"

namespace cli {

namespace {

// The lines of one hunk, in order.
struct Hunk {
  size_t old_at = 0, new_at = 0;  // the first line's index in the compared parts
  size_t old_lines = 0, new_lines = 0;
  std::vector<EditRun> runs;
};

// Unchanged lines count on both sides, so 3 same, 1 removed, 2 added and 3 same give old_lines 7
// and new_lines 8. Empty runs are dropped.
void Append(Hunk* hunk, EditRun::Kind kind, size_t lines) {
  if (lines == 0) return;
  hunk->runs.push_back({kind, lines});
  if (kind != EditRun::kAdded) hunk->old_lines += lines;
  if (kind != EditRun::kRemoved) hunk->new_lines += lines;
}

// Changes with at most twice the context between them share a hunk.
std::vector<Hunk> Hunks(const std::vector<EditRun>& runs) {
  std::vector<Hunk> hunks;
  // True while the last hunk can still take runs. An unchanged run that isn't the last one opens
  // the next hunk itself, for its leading context, so a change finds no open hunk only when it is
  // the very first run.
  bool open = false;
  size_t old_at = 0, new_at = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    const EditRun& run = runs[r];
    const bool last = r + 1 == runs.size();
    if (run.kind != EditRun::kSame) {
      if (!open) hunks.push_back({old_at, new_at});
      open = true;
      Append(&hunks.back(), run.kind, run.lines);
    } else if (open && !last && run.lines <= 2 * kContextLines) {
      Append(&hunks.back(), run.kind, run.lines);
    } else {
      // The run closes the open hunk with its first lines and, unless it is the last run, opens
      // the next with its last ones. With a context of 3, an unchanged run of 10 lines from index
      // 0 starts a hunk at index 7. The min covers a first or last run shorter than the context.
      if (open) Append(&hunks.back(), EditRun::kSame, std::min(kContextLines, run.lines));
      open = !last;
      const size_t lead = std::min(kContextLines, run.lines);
      if (open) hunks.push_back({old_at + run.lines - lead, new_at + run.lines - lead});
      if (open) Append(&hunks.back(), EditRun::kSame, lead);
    }
    // Advanced only now, since the positions above are reckoned from the start of the run.
    if (run.kind != EditRun::kAdded) old_at += run.lines;
    if (run.kind != EditRun::kRemoved) new_at += run.lines;
  }
  return hunks;
}

// "l,s" as diff gives a range: an empty one by the line before it.
std::string Range(size_t at, size_t lines) {
  // `at` counts from 0, so unchanged it is already the 1-based number of the line before: at 4, no
  // lines give "4,0", one gives "5" and three give "5,3".
  if (lines == 0) return std::to_string(at) + ",0";
  if (lines == 1) return std::to_string(at + 1);
  return std::to_string(at + 1) + "," + std::to_string(lines);
}

void Put(std::FILE* out, std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}

// One line of a hunk as it is.
class ExactLine {
 public:
  ExactLine(std::FILE* out, char mark) : out_(out) { std::fputc(mark, out_); }
  void Add(std::string_view piece) { Put(out_, piece); }
  void Finish(bool has_lf) {
    // The pieces carry their own LF; a line without one needs it here so that the note starts on a
    // new line.
    if (!has_lf) Put(out_, "\n\\ No newline at end of file\n");
  }

 private:
  std::FILE* out_;
};

// One line of a hunk as the screen shows it.
class ShownLine {
 public:
  ShownLine(std::FILE* out, char mark) : out_(out) { std::fputc(mark, out_); }
  void Add(std::string_view piece);
  void Finish(bool has_lf);

 private:
  void Show(std::string_view content);

  std::FILE* out_;
  bool pending_cr_ = false;  // a CR ended the last piece: an LF may follow it
  // Content bytes offered to Show, including those past the limit that were not printed.
  size_t shown_ = 0;
  // Every byte of the line, its line end included.
  uint64_t length_ = 0;
};

void ShownLine::Add(std::string_view piece) {
  length_ += piece.size();
  const bool ends = !piece.empty() && piece.back() == '\n';
  if (ends) piece.remove_suffix(1);
  // The held CR is dropped only if this piece is a bare LF. "ab\r" then "\n" shows "ab"; "ab\r"
  // then "c\n" shows the CR as a glyph between b and c.
  if (pending_cr_ && !(ends && piece.empty())) Show("\r");
  pending_cr_ = false;
  if (!piece.empty() && piece.back() == '\r') {
    piece.remove_suffix(1);
    pending_cr_ = !ends;  // CR LF is a line end, not shown
  }
  Show(piece);
}

void ShownLine::Show(std::string_view content) {
  // The min keeps the unsigned subtraction from wrapping once the limit is passed.
  const size_t room = kShownLineBytes - std::min(shown_, kShownLineBytes);
  const std::string_view shown = content.substr(0, room);
  Put(out_, textutil::VisibleText(shown));
  // Adds the full size, not the part printed, so that Finish can tell a cut line from one that
  // just fits: 65530 bytes and then 10 more print 6 of them and leave 65540, above the limit of
  // 65536.
  shown_ += content.size();
}

void ShownLine::Finish(bool has_lf) {
  // No LF followed, so the CR was content after all.
  if (pending_cr_) Show("\r");
  if (shown_ > kShownLineBytes) {
    std::fprintf(out_, " [cut: the line has %llu bytes, the first %zu shown]",
                 static_cast<unsigned long long>(length_), kShownLineBytes);
  }
  Put(out_, has_lf ? "\n" : "\n\\ No newline at end of file\n");
}

// Prints `lines` lines from `cursor` as `mark` lines.
template <typename Line>
void PrintLines(std::FILE* out, char mark, LineCursor* cursor, size_t lines) {
  for (size_t i = 0; i < lines; ++i) {
    Line line(out, mark);
    bool has_lf = true;
    // When Next returns false, has_lf is forced to true, so no claim about a missing newline is
    // printed. PrintHunks reports the failure from the cursors at its end.
    if (!cursor->Next([&](std::string_view piece) { line.Add(piece); }, &has_lf)) has_lf = true;
    line.Finish(has_lf);
  }
}

// False when a text could not be read.
template <typename Line>
bool PrintHunks(std::FILE* out, const LineDiff& diff, const TextSource& old_text,
                const TextSource& new_text) {
  LineCursor old_lines(old_text, diff.old_from, diff.old_to);
  LineCursor new_lines(new_text, diff.new_from, diff.new_to);
  size_t old_at = 0, new_at = 0;
  for (const Hunk& hunk : Hunks(diff.runs)) {
    // The cursors only move forwards, so the lines between hunks are skipped to reach the next
    // start.
    for (; old_at < hunk.old_at; ++old_at) old_lines.Skip();
    for (; new_at < hunk.new_at; ++new_at) new_lines.Skip();
    std::fprintf(out, "@@ -%s +%s @@\n",
                 Range(diff.first_line + hunk.old_at, hunk.old_lines).c_str(),
                 Range(diff.first_line + hunk.new_at, hunk.new_lines).c_str());
    for (const EditRun& run : hunk.runs) {
      if (run.kind == EditRun::kAdded) {
        PrintLines<Line>(out, '+', &new_lines, run.lines);
      } else {
        PrintLines<Line>(out, run.kind == EditRun::kSame ? ' ' : '-', &old_lines, run.lines);
        // Unchanged lines are printed from the old text; the new cursor must pass the same lines
        // or later additions would come from the wrong place.
        for (size_t i = 0; run.kind == EditRun::kSame && i < run.lines; ++i) new_lines.Skip();
      }
      if (run.kind != EditRun::kAdded) old_at += run.lines;
      if (run.kind != EditRun::kRemoved) new_at += run.lines;
    }
  }
  // Asked after printing, so a false result can follow partial output.
  return !old_lines.failed() && !new_lines.failed();
}

std::string Status(const ChangedFile& file, const std::optional<LineEndChange>& ends) {
  if (file.old_text == nullptr) return "created";
  if (file.new_text == nullptr) return "deleted";
  return ends ? "line ends only: " + DescribeLineEnds(*ends) : "changed";
}

// Octal escapes for the bytes of one character.
void AppendEscaped(std::string_view bytes, std::string* out) {
  // The blank stands for itself: it forces the quotes but needs no escape within them.
  static const std::pair<char, const char*> kNamed[] = {
      {'\t', "\\t"}, {'\n', "\\n"}, {'"', "\\\""}, {'\\', "\\\\"}, {' ', " "}};
  for (const auto& [c, text] : kNamed) {
    if (bytes.size() == 1 && bytes[0] == c) {
      *out += text;
      return;
    }
  }
  // Each byte gets its own escape, so U+0085, stored as C2 85, becomes \302\205. Unsigned char
  // keeps high bytes from turning negative.
  for (unsigned char c : bytes) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    *out += octal;
  }
}

}  // namespace

std::string DiffHeaderName(const std::string& host_path) {
  // With nothing but slashes the search gives npos, which the min turns into an empty name.
  const std::string name =
      host_path.substr(std::min(host_path.find_first_not_of('/'), host_path.size()));
  std::string quoted = "\"";
  bool quote = false;
  for (size_t pos = 0; pos < name.size();) {
    const size_t start = pos;
    const long c = textutil::DecodeUtf8(name, &pos);
    // A negative result means no valid character: one byte is taken, which keeps the loop
    // advancing, and the c <= 0x20 test below escapes it.
    if (c < 0) pos = start + 1;
    const std::string_view bytes(name.data() + start, pos - start);
    if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == '"' || c == '\\') {
      AppendEscaped(bytes, &quoted);
      quote = true;
    } else {
      quoted += bytes;
    }
  }
  return quote ? quoted + "\"" : name;
}

bool PrintChange(std::FILE* out, DiffForm form, const ChangedFile& file, const DiffLimits& limits) {
  // Stands in for the missing side, so a created or deleted file is compared like any other.
  static const TextSource kNothing;
  const TextSource& old_text = file.old_text ? *file.old_text : kNothing;
  const TextSource& new_text = file.new_text ? *file.new_text : kNothing;
  const LineDiff diff = DiffLines(old_text, new_text, limits);
  if (diff.failed) return false;
  if (diff.identical) return true;
  std::optional<LineEndChange> ends;
  if (file.old_text != nullptr && file.new_text != nullptr) {
    // Asked only with both texts present.
    ends = OnlyLineEnds(old_text, diff.old_from, diff.old_to, new_text, diff.new_from, diff.new_to);
  }
  std::fprintf(out, "%s: %s\n", file.dos_name.c_str(), Status(file, ends).c_str());
  if (ends && form == DiffForm::kOnTerminal) return true;
  const std::string name = DiffHeaderName(file.host_path);
  std::fprintf(out, "--- %s\n+++ %s\n", file.old_text ? name.c_str() : "/dev/null",
               file.new_text ? name.c_str() : "/dev/null");
  return form == DiffForm::kExact ? PrintHunks<ExactLine>(out, diff, old_text, new_text)
                                  : PrintHunks<ShownLine>(out, diff, old_text, new_text);
}

}  // namespace cli
