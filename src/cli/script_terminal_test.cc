#include "cli/script_terminal.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "cli/options.h"
#include "colourtext/colour_writer.h"
#include "console/console.h"
#include "installer/installer.h"
#include "runtime/program_end.h"

namespace cli {
namespace {

using colourtext::WriteColour;
using colourtext::WriteColourLine;

// A script terminal writing into memory, bound to the console.
class ScriptTerminalTest : public testing::Test {
 protected:
  ScriptTerminalTest() : out_(open_memstream(&text_, &size_)), terminal_(out_, answers_, &state_) {}
  ~ScriptTerminalTest() override {
    std::fclose(out_);
    std::free(text_);
  }
  void Bind(Answers answers) {
    terminal_ = ScriptTerminal(out_, answers, &state_);
    console::ConsoleInit(&terminal_);
    console::ConsoleTakeScreen();
    state_.question = installer::Question::kNone;
  }
  std::string Lines() {
    terminal_.Finish();
    return std::string(text_, size_);
  }
  int KeyFor(installer::Question question) {
    state_.question = question;
    return console::ConsoleReadKey();
  }

  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* out_;
  Answers answers_;
  installer::InstallerState state_;
  ScriptTerminal terminal_;
};

TEST_F(ScriptTerminalTest, WritesWhatTheScreenShowsAsPlainLines) {
  Bind({});
  console::ConsoleGoto(1, 10);
  WriteColourLine("");
  WriteColourLine("  `0Please specify which directory LORD.EXE is in.");
  WriteColour("  `%WOAH `4BABY!`2");
  // The prompt of a pause, written and erased again.
  WriteColour("<MORE>\b\b\b\b\b\b      \b\b\b\b\b\b");
  WriteColourLine(" ok");
  // A text put on a row of its own, then the rows after it.
  console::ConsoleGoto(1, 19);
  WriteColourLine("  `%Done!");
  console::ConsoleNewLine();
  WriteColour("\x10 caf\x82");  // code page 437, as UTF-8 on the way out
  WriteColourLine("");
  // The screen's last clear and its empty rows are no lines of the text.
  WriteColour("`c");
  WriteColourLine("");
  EXPECT_EQ(Lines(),
            "\n"
            "  Please specify which directory LORD.EXE is in.\n"
            "  WOAH BABY! ok\n"
            "  Done!\n"
            "\n"
            "\u25ba caf\u00e9\n");
}

// The install writes "Everything looks good!" and then "Done!" on the row
// above it; the screen shows them the other way round, and so do the lines.
TEST_F(ScriptTerminalTest, ATextOnARowAboveTheLastComesOutInItsRowsPlace) {
  Bind({});
  console::ConsoleGoto(1, 17);
  WriteColourLine("  Examining");
  WriteColourLine("");
  WriteColourLine("");
  WriteColourLine("  Everything looks good!");
  console::ConsoleGoto(1, 19);
  WriteColourLine("  Done!");
  console::ConsoleNewLine();
  WriteColourLine("");
  WriteColour("  Choice : ");
  KeyFor(installer::Question::kAnnounce);
  WriteColourLine("Y");
  // A row above those that went out at the question comes after them.
  console::ConsoleGoto(1, 18);
  WriteColourLine("  late");
  EXPECT_EQ(Lines(),
            "  Examining\n"
            "\n"
            "  Done!\n"
            "  Everything looks good!\n"
            "\n"
            "  Choice : Y\n"
            "  late\n");
}

TEST_F(ScriptTerminalTest, AFullRowGoesOnWithTheNextAndAScrollLosesNoLine) {
  Bind({});
  WriteColour(textutil::String255(std::string(80, 'a') + "b"));
  WriteColourLine("");
  console::ConsoleGoto(1, 25);
  WriteColourLine("last row");
  WriteColourLine("after the scroll");
  EXPECT_EQ(Lines(), std::string(80, 'a') + "\nb\nlast row\nafter the scroll\n");
}

TEST_F(ScriptTerminalTest, AnswersTheQuestionsAsTheOptionsSay) {
  using installer::Question;
  Bind({true, true});
  EXPECT_EQ(KeyFor(Question::kLordDirectory), 13);  // the field as it stands
  EXPECT_EQ(KeyFor(Question::kMore), 13);
  EXPECT_EQ(KeyFor(Question::kAnnounce), 'Y');
  EXPECT_EQ(KeyFor(Question::kAutoDelete), '$');
  Bind({false, false});
  EXPECT_EQ(KeyFor(Question::kAnnounce), 'N');
  EXPECT_EQ(KeyFor(Question::kAutoDelete), 'n');
  Bind({});
  EXPECT_EQ(KeyFor(Question::kAnnounce), 13);  // as Enter answers it
}

TEST_F(ScriptTerminalTest, AQuestionNobodyAnswersEndsTheProgramWithItsCode) {
  using installer::Question;
  struct Row {
    Question question;
    int asked_before;  // how often it was answered already
    int exit_code;
  };
  const Row rows[] = {
      {Question::kLordDirectory, 1, runtime::kExitLordNotFound},
      {Question::kModuleListDirectory, 0, runtime::kExitNoModuleList},
      {Question::kMenu, 0, runtime::kExitInternal},
  };
  for (const Row& row : rows) {
    Bind({});
    for (int i = 0; i < row.asked_before; ++i) KeyFor(row.question);
    try {
      KeyFor(row.question);
      ADD_FAILURE() << "no end";
    } catch (const runtime::ProgramEnd& end) {
      EXPECT_EQ(end.exit_code, row.exit_code);
    }
    EXPECT_FALSE(terminal_.Unanswered().empty());
  }
}

}  // namespace
}  // namespace cli
