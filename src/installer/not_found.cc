#include "installer/not_found.h"

#include <algorithm>
#include <string>

#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/path_lookup.h"
#include "installer/directory_text.h"
#include "textutil/cp437.h"

namespace installer {

namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;

// A sentence and a host path on a line of its own below it, as plain
// characters: a grave accent in it is shown as it is. On its own line a path
// seldom runs over the edge of the screen.
void LineWithPath(std::string_view sentence, const std::string& host_path) {
  WriteColourLine(textutil::String255(sentence));
  console::ConsoleWrite("    " + internal::HostPathForScreen(host_path));
  WriteColourLine("");
}

// What a lookup found; `found` says it of a name that is there.
void ShowLookup(const dosfiles::PathLookup& lookup, std::string_view found) {
  using dosfiles::PathLookup;
  switch (lookup.result) {
    case PathLookup::kFound:
      LineWithPath(found, lookup.host_path);
      return;
    case PathLookup::kNoFile:
      LineWithPath("  `0On this machine that is", lookup.host_path);
      return;
    case PathLookup::kNoDirectory:
      if (lookup.where.empty()) {
        WriteColourLine("  `0The working directory is on no DOS drive, so there is no root.");
      } else {
        LineWithPath("  `0On this machine there is no directory", lookup.where);
      }
      return;
    case PathLookup::kNotADirectory:
      LineWithPath("  `0On this machine this is a file, not a directory:", lookup.where);
      return;
    case PathLookup::kCannotLookInto:
      LineWithPath("  `0This user may not search the directory", lookup.where);
      return;
    case PathLookup::kUnmappedDrive: {
      const std::string drive(1, lookup.drive);
      if (const std::string because = dosfiles::UnmappedBecause(lookup.drive); !because.empty()) {
        WriteColourLine(textutil::String255("  `0Drive " + drive +
                                            ": is not mapped to a directory of this machine:"));
        console::ConsoleWrite("  ");
        internal::WriteWrapped(internal::HostPathForScreen(because), 2, 2);
        return;
      }
      WriteColourLine(textutil::String255("  `0Drive " + drive +
                                          ": is not mapped to a directory of this machine: set"));
      WriteColourLine(textutil::String255("  QUOXCFG_DRIVE_" + drive +
                                          "=<directory>, or mount it in DOSBox's configuration."));
      return;
    }
  }
}

}  // namespace

namespace internal {

void ShowWhereLooked(const textutil::String255& directory, std::string_view file) {
  ShowLookup(dosfiles::LookUpDosPath(directory.str() + std::string(file)),
             "  `0It is there, but this user cannot read it as a file:");
  if (!LacksEndingBackslash(directory.str())) return;
  WriteColour("  `0A directory must end in a backslash, as in ");
  console::ConsoleWrite(WithEndingBackslash(directory.str()));
  WriteColourLine("");
}

void ShowWhereItIs(const textutil::String255& directory) {
  ShowLookup(dosfiles::LookUpDosPath(directory.str()), "  `0On this machine that is");
}

void WriteWrapped(std::string_view text, size_t column, size_t indent) {
  // The last column is left free: a character there would move the cursor
  // to the next line by itself.
  constexpr size_t kLastColumn = static_cast<size_t>(console::kColumns) - 1;
  for (bool first = true; first || !text.empty(); first = false) {
    if (!first) console::ConsoleWrite(std::string(indent, ' '));
    const size_t room = kLastColumn - (first ? column : indent);
    size_t cut = text.size() <= room ? text.size() : text.rfind(' ', room);
    if (cut == std::string_view::npos || cut == 0) cut = std::min(room, text.size());
    console::ConsoleWrite(text.substr(0, cut));
    WriteColourLine("");
    text.remove_prefix(cut);
    while (text.starts_with(' ')) text.remove_prefix(1);
  }
}

std::string HostPathForScreen(std::string_view utf8) {
  std::string shown;
  size_t at = 0;
  while (at < utf8.size()) {
    const size_t start = at;
    const long code_point = textutil::DecodeUtf8(utf8, &at);
    if (code_point < 0) at = start + 1;  // a byte that starts no character
    const int byte =
        code_point < 0 ? -1 : textutil::Cp437FromUnicode(static_cast<char32_t>(code_point));
    shown += byte < 32 ? '?' : static_cast<char>(byte);
  }
  return shown;
}

}  // namespace internal
}  // namespace installer
