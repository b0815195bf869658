#include "cli/script_terminal.h"

#include <algorithm>

#include "cli/options.h"
#include "runtime/program_end.h"
#include "textutil/cp437.h"

namespace cli {

namespace {

constexpr uint8_t kEnter = 13;

}  // namespace

console::KeyEvent ScriptTerminal::ReadKey() {
  using installer::Question;
  // What the screen shows above the cursor stays as it is while a person
  // would read it.
  WriteOut(cursor_row_);
  if (keys_.empty()) {
    switch (state_->question) {
      case Question::kLordDirectory:
        // The field holds the directory the command line gave, or the one
        // LoadHostDir found: Enter takes it. Asked again, it was not there.
        // A remembered directory that was not used leaves the default there,
        // which a script did not choose.
        StopIfRememberedDirectoryRefused();
        if (++lord_directory_asked_ > 1)
          Stop(runtime::kExitLordNotFound, "LORD.EXE is not in that directory");
        keys_.push_back(kEnter);
        break;
      case Question::kModuleListDirectory:
        StopIfRememberedDirectoryRefused();
        Stop(runtime::kExitNoModuleList, "3RDPARTY.DAT is not in that directory");
        break;
      case Question::kMore:
        keys_.push_back(kEnter);
        break;
      case Question::kAnnounce:
        keys_.push_back(!answers_.announce ? kEnter : *answers_.announce ? 'Y' : 'N');
        break;
      case Question::kAutoDelete:
        keys_.push_back(answers_.delete_files ? '$' : 'n');
        break;
      case Question::kMenu:
      case Question::kNone:
        Stop(runtime::kExitInternal, "the program asked for a key that no command asks for");
        break;
    }
  }
  uint8_t key = keys_.front();
  keys_.pop_front();
  return {console::KeyEvent::kChar, key};
}

void ScriptTerminal::StopIfRememberedDirectoryRefused() {
  if (state_->remembered_dir_refused)
    Stop(runtime::kExitLordDirUntrusted, "the directory QUOXCFG.CFG remembers is not used");
}

void ScriptTerminal::Stop(int exit_code, std::string why) {
  unanswered_ = std::move(why);
  runtime::EndProgram(exit_code, runtime::EndStyle::kLeaveVisible);
}

void ScriptTerminal::CharacterStored(int column, int row, uint8_t c) {
  Store(row);
  std::string& line = rows_[row];
  if (line.size() < static_cast<size_t>(column)) line.resize(column, ' ');
  line[column - 1] = static_cast<char>(c);
  cursor_row_ = row;
}

// A line feed ends the line on the row it leaves, even an empty one: the
// screen shows it as an empty line. On the last row it scrolls the screen,
// and every row the text holds so far has moved.
void ScriptTerminal::LineFed(int row) {
  Store(row);
  rows_[row];
  cursor_row_ = row + 1;
  if (row == console::kRows) {
    WriteOut(row + 1);
    open_from_ = row;
  }
}

void ScriptTerminal::ScreenCleared() {
  WriteOut(console::kRows + 1);
  open_from_ = 1;
}

void ScriptTerminal::Finish() {
  WriteOut(console::kRows + 1);
  open_from_ = cursor_row_;
  if (out_ != nullptr) std::fflush(out_);
}

// A row that went out already comes again after the rows held back.
void ScriptTerminal::Store(int row) {
  if (row >= open_from_) return;
  WriteOut(console::kRows + 1);
  open_from_ = row;
}

// The rows above `before_row`, in their order.
void ScriptTerminal::WriteOut(int before_row) {
  while (!rows_.empty() && rows_.begin()->first < before_row) {
    Emit(rows_.begin()->second);
    rows_.erase(rows_.begin());
  }
  open_from_ = std::max(open_from_, before_row);
}

void ScriptTerminal::Emit(const std::string& line) {
  if (out_ == nullptr) return;
  size_t end = line.find_last_not_of(' ');
  std::string text;
  for (size_t i = 0; end != std::string::npos && i <= end; ++i)
    text += textutil::Cp437GlyphUtf8(static_cast<uint8_t>(line[i]));
  if (text.empty()) {
    ++blank_lines_;
    return;
  }
  for (; blank_lines_ > 0; --blank_lines_) std::fputc('\n', out_);
  text += '\n';
  std::fputs(text.c_str(), out_);
}

}  // namespace cli
