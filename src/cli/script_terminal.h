// A terminal for a script: what the program writes comes out as plain lines
// of text (colours and markup gone, code page 437 as UTF-8), in the order of
// the screen's rows: a text put on a row above the one before it (the
// install's "Done!") comes out in its row's place. Lines go out when the
// program waits for a key, clears the screen or scrolls it, and at the end.
// The program's questions are answered from the command line, or not at
// all: then the program ends at once with the exit code of why it asked.
// Without an output (-q) the lines go nowhere, and the questions are
// answered all the same.
#ifndef QUOXCFG_CLI_SCRIPT_TERMINAL_H_
#define QUOXCFG_CLI_SCRIPT_TERMINAL_H_

#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "console/terminal.h"
#include "installer/installer.h"

namespace cli {

struct Answers {
  std::optional<bool> announce;  // none: as Enter answers
  bool delete_files = false;
};

class ScriptTerminal : public console::Terminal {
 public:
  // `out` may be null: then nothing is written. The questions are those
  // `state` says the program waits for.
  ScriptTerminal(std::FILE* out, Answers answers, const installer::InstallerState* state)
      : out_(out), answers_(answers), state_(state) {}

  void Present(const console::ScreenView&) override {}
  void Invalidate() override {}
  console::KeyEvent ReadKey() override;
  void DiscardTypeAhead() override { keys_.clear(); }
  void Bell() override {}
  void Shutdown(runtime::EndStyle, const console::ScreenView&) override { Finish(); }

  void CharacterStored(int column, int row, uint8_t c) override;
  void LineFed(int row) override;
  void ScreenCleared() override;

  // Writes out the line in progress, if anything was written on it.
  void Finish();
  // What stopped the program at a question nobody answered ("" if none).
  const std::string& Unanswered() const { return unanswered_; }

 private:
  void Store(int row);
  void WriteOut(int before_row);
  void Emit(const std::string& line);
  void Stop(int exit_code, std::string why);
  void StopIfRememberedDirectoryRefused();

  std::FILE* out_;
  Answers answers_;
  const installer::InstallerState* state_;
  std::deque<uint8_t> keys_;
  int lord_directory_asked_ = 0;
  std::string unanswered_;
  // The rows written or ended since lines last went out, by row: a row fed
  // without a character on it is an empty line. Rows above `open_from_`
  // went out already.
  std::map<int, std::string> rows_;
  int open_from_ = 1;
  int cursor_row_ = 1;
  // Empty lines not written out yet: those at the very end (the closing
  // clear's) are left out.
  int blank_lines_ = 0;
};

}  // namespace cli

#endif  // QUOXCFG_CLI_SCRIPT_TERMINAL_H_
