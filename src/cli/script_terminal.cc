#include "cli/script_terminal.h"

#include "cli/options.h"
#include "installer/outcome.h"
#include "runtime/program_end.h"
#include "textutil/cp437.h"

namespace cli {

namespace {

constexpr uint8_t kEnter = 13;

}  // namespace

console::KeyEvent ScriptTerminal::ReadKey() {
  using installer::Question;
  if (keys_.empty()) {
    switch (installer::CurrentQuestion()) {
      case Question::kLordDirectory:
        // The field holds the directory the command line gave, or the one
        // LoadHostDir found: Enter takes it. Asked again, it was not there.
        if (++lord_directory_asked_ > 1)
          Stop(kExitLordNotFound, "LORD.EXE is not in that directory");
        keys_.push_back(kEnter);
        break;
      case Question::kModuleListDirectory:
        Stop(kExitNoModuleList, "3RDPARTY.DAT is not in that directory");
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
        Stop(kExitInternal, "the program asked for a key that no command asks for");
        break;
    }
  }
  uint8_t key = keys_.front();
  keys_.pop_front();
  return {console::KeyEvent::kChar, key};
}

void ScriptTerminal::Stop(int exit_code, std::string why) {
  unanswered_ = std::move(why);
  runtime::EndProgram(exit_code, runtime::EndStyle::kLeaveVisible);
}

void ScriptTerminal::CharacterStored(int column, int row, uint8_t c) {
  if (row != row_) {
    if (written_) Emit();
    StartLine(row);
  }
  if (line_.size() < static_cast<size_t>(column)) line_.resize(column, ' ');
  line_[column - 1] = static_cast<char>(c);
  written_ = true;
}

// A line feed ends the line on the row it leaves, even an empty one: the
// screen shows it as an empty line.
void ScriptTerminal::LineFed(int row) {
  if (row != row_ && written_) Emit();
  Emit();
  StartLine(row + 1);
}

void ScriptTerminal::ScreenCleared() {
  if (written_) Emit();
  StartLine(1);
}

void ScriptTerminal::Finish() {
  if (written_) Emit();
  StartLine(row_);
  std::fflush(out_);
}

void ScriptTerminal::Emit() {
  size_t end = line_.find_last_not_of(' ');
  std::string text;
  for (size_t i = 0; end != std::string::npos && i <= end; ++i)
    text += textutil::Cp437GlyphUtf8(static_cast<uint8_t>(line_[i]));
  StartLine(row_);
  if (text.empty()) {
    ++blank_lines_;
    return;
  }
  for (; blank_lines_ > 0; --blank_lines_) std::fputc('\n', out_);
  text += '\n';
  std::fputs(text.c_str(), out_);
}

void ScriptTerminal::StartLine(int row) {
  row_ = row;
  line_.clear();
  written_ = false;
}

}  // namespace cli
