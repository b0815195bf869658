/*
 * Turns a finding into one line of text, in the form "file:line: kind: name (host path): message".
 * FindingLine puts it together from the kind's name and from names made printable, with one
 * conversion for DOS names and another for host paths. The cutting forms shorten a long name
 * before it is converted.
 */
#include "setupcheck/finding.h"

#include "textutil/cp437.h"

namespace setupcheck {

namespace {

struct KindRow {
  Kind kind;
  const char* name;
};
// A Kind without a row here shows as "unknown".
constexpr KindRow kKinds[] = {
    {Kind::kEntryWithoutText, "entry-without-text"},
    {Kind::kLauncherNotFound, "launcher-not-found"},
    {Kind::kLongName, "long-name"},
    {Kind::kListedTwice, "listed-twice"},
    {Kind::kLineEnd, "line-end"},
    {Kind::kTextAfterCtrlZ, "text-after-ctrl-z"},
    {Kind::kBatchWithoutCall, "batch-without-call"},
    {Kind::kEndsAfterCall, "ends-after-call"},
    {Kind::kProgramNotFound, "program-not-found"},
    {Kind::kDriveNotMapped, "drive-not-mapped"},
    {Kind::kDirectoryNotFound, "directory-not-found"},
    {Kind::kLabelNotFound, "label-not-found"},
    {Kind::kConditionNotRead, "condition-not-read"},
    {Kind::kArgumentNotPassed, "argument-not-passed"},
    {Kind::kUnreadable, "unreadable"},
    {Kind::kNotInstalled, "not-installed"},
    {Kind::kPartMissing, "part-missing"},
    {Kind::kLeftBehind, "left-behind"},
    {Kind::kNote, "note"},
};

// Longer names are shown cut, with their length: a line of the game's can
// be of any length.
constexpr size_t kShownNameBytes = 120;

}  // namespace

// The view points at a string literal, so it stays valid for as long as the program runs.
std::string_view KindName(Kind kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return row.name;
  }
  return "unknown";
}

namespace {

// Printable ASCII shows as it is, on the screen and in UTF-8 alike.
bool Plain(std::string_view text) {
  for (char c : text) {
    // Bytes above 0x7f fail whether char is signed or not: they are then either negative, below
    // 0x20, or above 0x7e.
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace

std::string Shown(std::string_view dos_name) {
  return Plain(dos_name) ? std::string(dos_name) : textutil::VisibleText(dos_name);
}
std::string ShownHost(std::string_view host_path) {
  return Plain(host_path) ? std::string(host_path) : textutil::VisibleHostText(host_path);
}

std::string ShownCut(std::string_view dos_name) {
  // The limit counts bytes before conversion: 120 stay whole, while 121 become the first 120 and
  // "... (121 characters)".
  if (dos_name.size() <= kShownNameBytes) return Shown(dos_name);
  return Shown(dos_name.substr(0, kShownNameBytes)) + "... (" + std::to_string(dos_name.size()) +
         " characters)";
}

std::string ShownCutHost(std::string_view host_path) {
  if (host_path.size() <= kShownNameBytes * 2) return ShownHost(host_path);
  return ShownHost(host_path.substr(0, kShownNameBytes * 2)) + "... (" +
         std::to_string(host_path.size()) + " bytes)";
}

std::string FindingLine(const Finding& finding) {
  std::string line = finding.file_host.empty() ? Shown(finding.file) : ShownHost(finding.file_host);
  // The 48 allows for the separators, the line number and the kind. It is an estimate: a name that
  // grows when converted only makes the string allocate again.
  line.reserve(line.size() + finding.dos_name.size() + finding.host_path.size() +
               finding.message.size() + 48);
  if (finding.line != 0) {
    line += ':';
    line += std::to_string(finding.line);
  }
  line += ": ";
  line += KindName(finding.kind);
  line += ": ";
  // The host path is shown only beside a DOS name; without one, the message follows the kind
  // directly.
  if (!finding.dos_name.empty()) {
    line += ShownCut(finding.dos_name);
    if (!finding.host_path.empty()) {
      line += " (";
      line += ShownCutHost(finding.host_path);
      line += ')';
    }
    line += ": ";
  }
  line += finding.message;
  return line;
}

}  // namespace setupcheck
