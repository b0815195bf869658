/*
 * Turns findings into the text a user sees. FindingLine joins the file, line, kind, name and
 * message, and passes the names through textutil so that their characters are visible. Kinds get
 * their printed names from one table, which KindName searches.
 */
#include "setupcheck/finding.h"

#include "textutil/cp437.h"

namespace setupcheck {

namespace {

struct KindRow {
  Kind kind;
  const char* name;
};
// Each Kind needs a row here; one without a row is printed as "unknown".
constexpr KindRow kKinds[] = {
    {Kind::kEntryWithoutText, "entry-without-text"},
    {Kind::kLauncherNotFound, "launcher-not-found"},
    {Kind::kLongName, "long-name"},
    {Kind::kListedTwice, "listed-twice"},
    {Kind::kLineEnd, "line-end"},
    {Kind::kTextAfterCtrlZ, "text-after-ctrl-z"},
    {Kind::kBatchWithoutCall, "batch-without-call"},
    {Kind::kProgramNotFound, "program-not-found"},
    {Kind::kDriveNotMapped, "drive-not-mapped"},
    {Kind::kDirectoryNotFound, "directory-not-found"},
    {Kind::kArgumentNotPassed, "argument-not-passed"},
    {Kind::kUnreadable, "unreadable"},
    {Kind::kNotInstalled, "not-installed"},
    {Kind::kPartMissing, "part-missing"},
    {Kind::kLeftBehind, "left-behind"},
};

}  // namespace

std::string_view KindName(Kind kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return row.name;
  }
  return "unknown";
}

std::string Shown(std::string_view dos_name) { return textutil::VisibleText(dos_name); }
std::string ShownHost(std::string_view host_path) { return textutil::VisibleHostText(host_path); }

std::string FindingLine(const Finding& finding) {
  std::string line = Shown(finding.file);
  if (finding.line != 0) line += ":" + std::to_string(finding.line);
  line += ": ";
  line += KindName(finding.kind);
  line += ": ";
  // Without a DOS name the message follows the kind directly, and `host_path` is not shown.
  if (!finding.dos_name.empty())
    line += textutil::VisibleNames(finding.dos_name, finding.host_path) + ": ";
  // `message` is added as it stands, because whoever fills in a finding has already made its names
  // visible.
  return line + finding.message;
}

}  // namespace setupcheck
