#include "setupcheck/module_list_check.h"

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "dosfiles/line_reader.h"
#include "dosfiles/path_lookup.h"
#include "setupcheck/program_search.h"

namespace setupcheck {

namespace {

using dosfiles::LineEnd;
using dosfiles::RawLine;

struct EndCount {
  uint64_t first = 0;  // the first line that ends so
  uint64_t count = 0;
};

struct EndRow {
  LineEnd end;
  const char* how;
};
// Also sets the order in which the kinds of line end are reported.
constexpr EndRow kOddEnds[] = {
    {LineEnd::kLf, "ends in LF alone, not CR LF"},
    {LineEnd::kCr, "ends in CR alone, not CR LF"},
    {LineEnd::kNone, "has no line end"},
};

// The launcher an entry's line names: its first word, and its arguments.
std::pair<std::string, std::string> LauncherOf(const std::string& line) {
  // Leading blanks are skipped, and the word ends only at a blank or tab. A switch typed against
  // the name stays part of it, and CheckLauncher then rejects the slash.
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  size_t end = line.find_first_of(" \t", start);
  if (end == std::string::npos) end = line.size();
  const size_t arguments = line.find_first_not_of(" \t", end);
  return {line.substr(start, end - start),
          arguments == std::string::npos ? "" : line.substr(arguments)};
}

class ModuleListCheck {
 public:
  ModuleListCheck(Shell& shell, const std::string& list, const ShellState& lord)
      : shell_(shell), list_(list), lord_(lord) {}

  void Run() {
    if (!CountLineEnds()) return;
    dosfiles::LineReader reader;
    if (reader.Open(list_)) return;  // said by the count
    RawLine line;
    while (reader.Next(&line)) Line(line);
    if (reader.failure()) {
      Report(Kind::kUnreadable, line.number, list_, list_host_,
             "cannot be read to its end: " + ShownHost(runtime::Reason(reader.failure())));
    }
    if (open_entry_) ReportWithoutText();
    if (reader.bytes_after_ctrl_z() > 0) ReportHiddenText(reader);
  }

 private:
  struct Entry {
    uint64_t line = 0;
    std::string dos_name, host_path;
  };

  void Report(Kind kind, uint64_t line, std::string dos_name, std::string host_path,
              std::string message) {
    shell_.Report({kind, list_, line, std::move(dos_name), std::move(host_path), std::move(message),
                   list_host_});
  }

  // A first reading for the line ends, so that each finding of them comes
  // at its line.
  bool CountLineEnds() {
    dosfiles::LineReader reader;
    if (const runtime::Failure failure = reader.Open(list_)) {
      Report(Kind::kUnreadable, 0, list_, list_host_,
             "cannot be read: " + ShownHost(runtime::Reason(failure)));
      return false;
    }
    RawLine line;
    while (reader.Next(&line)) {
      if (line.end == LineEnd::kCrLf) continue;
      EndCount& count = odd_ends_[line.end];
      if (count.count++ == 0) count.first = line.number;
    }
    return true;
  }

  void Line(const RawLine& line) {
    CheckEntryLine(line);
    ReportLineEnd(line.number);
  }

  void CheckEntryLine(const RawLine& line) {
    if (open_entry_) {
      open_entry_.reset();  // its text, whatever it holds
      return;
    }
    if (line.text.starts_with(';')) return;
    open_entry_ = CheckLauncher(line);
  }

  // A word that is no name DOS can start: nothing, a switch, or more than
  // a line keeps.
  bool IsNoName(const RawLine& line, const std::string& word) {
    if (word.empty()) {
      Report(Kind::kLauncherNotFound, line.number, "", "",
             "the line is empty where an entry begins, so the entry names no launcher");
      return true;
    }
    if (line.length > line.text.size() && line.text.find_first_of(" \t") == std::string::npos) {
      Report(Kind::kLauncherNotFound, line.number, "", "",
             "the launcher's name is " + std::to_string(line.length) +
                 " characters long, more than a DOS command line holds, so LORD starts nothing");
      return true;
    }
    if (word.find('/') != std::string::npos) {
      Report(Kind::kLauncherNotFound, line.number, word, "",
             "the name holds a /, which DOS's command interpreter reads as a switch: write \\ "
             "instead");
      return true;
    }
    return false;
  }

  Entry CheckLauncher(const RawLine& line) {
    const auto [word, arguments] = LauncherOf(line.text);
    Entry entry{line.number, word, ""};
    if (IsNoName(line, word)) return entry;
    const Absolute absolute = lord_.AbsoluteOf(word);
    if (absolute.result != Absolute::kKnown) {
      if (absolute.result == Absolute::kUnknown)
        Note(line.number, ShownCut(word) + ": " + absolute.why);
      else
        Report(Kind::kLauncherNotFound, line.number, word, "", absolute.why);
      return entry;
    }
    entry.dos_name = absolute.name;
    const std::string key = NameKey(absolute.name);
    if (ListedAgain(line.number, key, &entry)) return entry;
    const Program program = FindProgram(shell_.view(), lord_, word);
    if (!program.dos_name.empty()) entry.dos_name = program.dos_name;
    if (ListedBefore(line.number, key, program)) return entry;
    Follow(line, word, arguments, program);
    return entry;
  }

  // A name listed before, in the same spelling DOS takes it by, needs no
  // second look: one met lately, or one that leads to no file.
  bool ListedAgain(uint64_t line, const std::string& key, Entry* entry) {
    auto it = recent_.find(key);
    if (it == recent_.end()) {
      it = unfound_.find(key);
      if (it == unfound_.end()) return false;
    }
    if (it->second.host_path.empty())
      it->second.host_path = shell_.view().Look(entry->dos_name).Host();
    entry->host_path = it->second.host_path;
    ReportListedTwice(line, it->second.line, *entry);
    return true;
  }

  void Note(uint64_t line, std::string message) {
    Report(Kind::kNote, line, "", "", std::move(message));
  }

  void Follow(const RawLine& line, const std::string& word, const std::string& arguments,
              const Program& program) {
    switch (program.result) {
      case Program::kLongName:
        return Report(Kind::kLongName, line.number, program.dos_name, program.looked.Host(),
                      program.why);
      case Program::kMissing:
      case Program::kNoProgram:
        return Report(Kind::kLauncherNotFound, line.number, program.dos_name, program.looked.Host(),
                      program.why + Relative(word) + program.on_path);
      case Program::kCannotTell:
        return Note(line.number, ShownCut(word) + ": " + program.why);
      case Program::kFound:
        break;
    }
    if (!program.batch || program.looked.on_drive_z) return;
    ShellState at = lord_;
    at.SetArgument(arguments.empty() ? ShellState::kNoArgument : 1);
    shell_.Run(program, at, {}, {list_, list_host_, line.number, arguments});
  }

  // " (a relative name: LORD runs it in C:\LORD)" for a name that is not
  // absolute: not found where LORD runs it, wherever else it may be.
  std::string Relative(const std::string& word) const {
    const bool absolute = word.size() >= 3 && word[1] == ':' && word[2] == '\\';
    if (absolute) return "";
    const Absolute current = lord_.Current();
    return " (" + ShownCut(word) + " is a relative name: LORD runs it in " +
           (current.result == Absolute::kKnown ? Shown(current.name) : "the LORD directory") + ")";
  }

  // The same file under another name: the entry lists a launcher listed
  // before. Notes the file, or the name that leads to none, for the entries
  // after it: files by what they are, so that any number of them costs
  // little, and the names of the last ones met.
  bool ListedBefore(uint64_t line, const std::string& key, const Program& program) {
    if (program.result != Program::kFound || program.looked.on_drive_z) {
      unfound_.emplace(key, Listed{line, {}});
      return false;
    }
    if (recent_.size() == kRecentNames) recent_.clear();
    recent_.emplace(key, Listed{line, {}});
    const FileKey id{program.looked.place.st.st_dev, program.looked.place.st.st_ino};
    const auto [file, added] = files_.emplace(id, line);
    if (added) return false;
    ReportListedTwice(line, file->second, {line, program.dos_name, program.looked.Host()});
    return true;
  }

  void ReportListedTwice(uint64_t line, uint64_t first, const Entry& entry) {
    Report(Kind::kListedTwice, line, entry.dos_name, entry.host_path,
           "line " + std::to_string(first) + " lists the same launcher; LORD shows both entries");
  }

  void ReportWithoutText() {
    const std::string host = open_entry_->host_path.empty() && !open_entry_->dos_name.empty()
                                 ? shell_.view().Look(open_entry_->dos_name).Host()
                                 : open_entry_->host_path;
    Report(Kind::kEntryWithoutText, open_entry_->line, open_entry_->dos_name, host,
           "the file ends after this launcher line: the entry has no text line");
  }

  // At the first line that ends so: how many more do.
  void ReportLineEnd(uint64_t number) {
    for (const EndRow& row : kOddEnds) {
      const auto it = odd_ends_.find(row.end);
      if (it == odd_ends_.end() || it->second.first != number) continue;
      const uint64_t more = it->second.count - 1;
      std::string message = std::string("line ") + std::to_string(number) + " " + row.how;
      if (more > 0)
        message += " (and " + std::to_string(more) + (more == 1 ? " more line)" : " more lines)");
      Report(Kind::kLineEnd, number, list_, list_host_, message);
    }
  }

  void ReportHiddenText(const dosfiles::LineReader& reader) {
    Report(Kind::kTextAfterCtrlZ, reader.ctrl_z_line(), list_, list_host_,
           "LORD stops reading at the Ctrl-Z in line " + std::to_string(reader.ctrl_z_line()) +
               ": the " + std::to_string(reader.bytes_after_ctrl_z()) +
               " bytes after it are never read");
  }

  Shell& shell_;
  const std::string& list_;
  const std::string list_host_ = dosfiles::LookUpDosPath(list_).host_path;
  const ShellState& lord_;
  std::optional<Entry> open_entry_;  // a launcher line waiting for its text
  std::map<LineEnd, EndCount> odd_ends_;
  // The first line of a name, in any spelling DOS takes for it, and where
  // it leads once it is listed again.
  struct Listed {
    uint64_t line;
    std::string host_path;
  };
  static constexpr size_t kRecentNames = 1024;
  std::unordered_map<std::string, Listed> recent_;   // of files, the last ones met
  std::unordered_map<std::string, Listed> unfound_;  // of names that lead to no file
  struct FileKey {
    dev_t device;
    ino_t inode;
    bool operator==(const FileKey&) const = default;
  };
  struct FileKeyHash {
    size_t operator()(const FileKey& key) const {
      return std::hash<uint64_t>()(key.inode) * 31 + std::hash<uint64_t>()(key.device);
    }
  };
  std::unordered_map<FileKey, uint64_t, FileKeyHash> files_;  // the first line of each file
};

}  // namespace

void CheckModuleList(Shell& shell, const std::string& list, const ShellState& lord) {
  ModuleListCheck(shell, list, lord).Run();
}

}  // namespace setupcheck
