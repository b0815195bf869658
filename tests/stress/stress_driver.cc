/*
 * Reacts to what is on the screen instead of replaying a fixed key script: DriveRun waits until
 * CurrentPrompt recognises the cursor's row, has Answer send one reply, and waits for that prompt
 * to go before looking again. How far the menus and directory answers have got is kept in one
 * Answers value per run. ReadHostFiles and StrayFiles use the same "LORD/" and "MODULE/" key
 * prefixes, so the map built by the first can serve as the known set of the second.
 */
#include "stress_driver.h"

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "temp_dir.h"

namespace stress {
namespace {

enum class Prompt { kNone, kMenu, kDirectory, kChoice, kMore, kAutoDelete };

// The prompt the program waits at, read from the row the cursor is on.
Prompt CurrentPrompt(const e2e::PtySession& session) {
  const int row = session.CursorRow();
  const std::string text = session.RowText(row);
  if (text.find("<MORE>") != std::string::npos) return Prompt::kMore;
  if (text.find("Choice [Y] :") != std::string::npos) return Prompt::kChoice;
  if (text.find("Directory :") != std::string::npos) return Prompt::kDirectory;
  if (text.find("abort this option") != std::string::npos) return Prompt::kAutoDelete;
  // A menu has no fixed text to search for, so it is told by a U+221A in column 1 of rows 5 to 7.
  if (row >= 5 && row <= 7 && session.CharAt(1, row) == U'\u221A') return Prompt::kMenu;
  return Prompt::kNone;
}

struct Answers {
  char command;
  std::vector<std::string> directories;
  size_t next_directory = 0;
  int menus = 0;
};

void Answer(e2e::PtySession& session, Prompt prompt, Answers* answers) {
  switch (prompt) {
    case Prompt::kMenu:
      if (answers->menus++ == 0) {
        session.Type(std::string(1, answers->command));
      } else {
        session.Send(e2e::Key::kEsc);
      }
      break;
    case Prompt::kDirectory:
      if (answers->next_directory < answers->directories.size()) {
        session.SendRaw(answers->directories[answers->next_directory++]);
      }
      session.Send(e2e::Key::kEnter);
      break;
    case Prompt::kChoice:
      session.Send(e2e::Key::kEnter);
      break;
    case Prompt::kMore:
      session.Type(" ");
      break;
    case Prompt::kAutoDelete:
      session.Type("n");
      break;
    case Prompt::kNone:
      break;
  }
}

}  // namespace

Outcome DriveRun(e2e::PtyOptions options, char command,
                 std::vector<std::string> directory_answers) {
  Outcome outcome;
  e2e::PtySession session(std::move(options));
  Answers answers{command, std::move(directory_answers)};
  // A safety net only: an install or an uninstall needs fewer than 15 keys.
  while (outcome.keys_sent < 40) {
    Prompt prompt = Prompt::kNone;
    // The condition stores what it found, so the prompt answered below is the very one that ended
    // the wait.
    bool waiting =
        session.WaitUntil([&] { return (prompt = CurrentPrompt(session)) != Prompt::kNone; },
                          std::chrono::seconds(20));
    if (!waiting) break;
    // Noted before the reply goes out: the same kind of prompt may come again on another row, and
    // the row is then the only sign of progress.
    const int row = session.CursorRow();
    outcome.seen += session.ScreenText();
    Answer(session, prompt, &answers);
    // Counts prompts answered, not keystrokes: a directory name and its Enter add one.
    ++outcome.keys_sent;
    // The answer is taken once the cursor has left the prompt (typed text
    // being echoed keeps it there).
    if (!session.WaitUntil(
            [&] { return CurrentPrompt(session) != prompt || session.CursorRow() != row; },
            std::chrono::seconds(20))) {
      break;
    }
  }
  // The exit is awaited first, so that the screen, modes and cursor read below are those the run
  // ended with.
  outcome.exit_code = session.WaitExit(std::chrono::seconds(20));
  outcome.screen = session.ScreenText();
  outcome.modes_restored = session.ModesAsAtStart();
  outcome.cursor_visible = session.CursorVisible();
  return outcome;
}

FileSet ReadHostFiles(const e2e::InstallTree& tree, const std::vector<std::string>& lord_names,
                      const std::vector<std::string>& module_names) {
  FileSet files;
  auto add = [&](const std::string& key, const std::string& path) {
    if (testing_support::FileExists(path)) {
      files[key] = testing_support::ReadFileBytes(path);
    } else {
      // The key stays even without a file, so a file that appears later shows up as a difference
      // between two snapshots, and StrayFiles takes its name as known.
      files[key] = std::nullopt;
    }
  };
  for (const std::string& name : lord_names) add("LORD/" + name, tree.Lord(name));
  for (const std::string& name : module_names) add("MODULE/" + name, tree.ModuleDir(name));
  return files;
}

std::vector<std::string> StrayFiles(const e2e::InstallTree& tree, const FileSet& known) {
  std::vector<std::string> stray;
  auto scan = [&](const std::string& key_prefix, const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      // The tree's own files, which no run writes.
      if (name == "." || name == ".." || name == "LORD.EXE" || name == "quoxcfg" ||
          name == "ZEMBREL.EXE")
        continue;
      if (!known.count(key_prefix + name)) stray.push_back(key_prefix + name);
    }
    closedir(d);
  };
  scan("LORD/", tree.Lord(""));
  scan("MODULE/", tree.ModuleDir(""));
  return stray;
}

int RunErrorOnScreen(const std::string& screen) {
  // Exactly three digits are captured, so stoi cannot fail or overflow and no message can yield
  // the -1 that means none.
  static const std::regex kMessage("Runtime error ([0-9]{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  std::smatch match;
  if (!std::regex_search(screen, match, kMessage)) return -1;
  return std::stoi(match[1].str());
}

bool FullStress() {
  const char* mode = std::getenv("QUOX_STRESS");
  // An unset variable gives null, from which no std::string may be built, hence the test before
  // the comparison.
  return mode != nullptr && std::string(mode) == "full";
}

}  // namespace stress
