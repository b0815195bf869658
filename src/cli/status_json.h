// The status as one JSON document for scripts, written as it goes: the
// directories, which parts of the module are there, every finding as it
// comes (a set-up of any size costs no memory for them), the notes, then
// how the status ended: its word, an error member when a run-time error
// stopped it, and the exit code. Keys are snake_case; every text is as the
// terminal shows it.
#ifndef QUOXCFG_CLI_STATUS_JSON_H_
#define QUOXCFG_CLI_STATUS_JSON_H_

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setupcheck/finding.h"

namespace cli {

struct JsonDirectory {
  std::string dos_name;   // as given or kept (code page 437)
  std::string host_path;  // UTF-8; "" when it leads nowhere
  bool found = false;
  // The module directory's: whether it holds Zembrel.EXE.
  std::optional<bool> module_program;
};

// What the status looked at before any finding.
struct JsonHead {
  std::optional<JsonDirectory> lord, module;  // null when there is no directory
  // Each part's key and whether it is there; null when not looked at.
  std::optional<std::vector<std::pair<const char*, bool>>> parts;
  // The program's temporaries a stopped run left (DOS names); null with
  // the parts.
  std::optional<std::vector<std::string>> temporaries;
};

class StatusDocument {
 public:
  explicit StatusDocument(std::FILE* out) : out_(out) {}
  ~StatusDocument();
  StatusDocument(const StatusDocument&) = delete;
  StatusDocument& operator=(const StatusDocument&) = delete;

  void Begin(const JsonHead& head);
  // A finding, or a note (kept aside until the findings are written).
  void Add(const setupcheck::Finding& finding);
  // `status` is one of installed, not_installed, partly_installed,
  // lord_exe_not_found, module_list_not_found, no_lord_directory,
  // lord_directory_not_used, unknown, error; `error` the run-time error stop's sentence, for
  // "error".
  void End(const std::string& status, int exit_code, const std::string& error = "",
           int dos_error = 0);

 private:
  void WriteFinding(const setupcheck::Finding& finding);
  void WriteNotes();

  std::FILE* out_;
  bool begun_ = false;
  bool ended_ = false;
  uint64_t findings_ = 0;
  uint64_t notes_ = 0;
  // Notes come among the findings; they wait here (on disk, so that there
  // may be any number of them), or in memory when no such file can be had.
  std::FILE* notes_file_ = nullptr;
  std::string notes_text_;
};

}  // namespace cli

#endif  // QUOXCFG_CLI_STATUS_JSON_H_
