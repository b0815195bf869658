/*
 * Turns the words of the command line into Options or one error line, and holds the usage, help
 * and version texts. A new Parser serves each call: its loop sends each word to Subcommand or
 * Option, which fill options_ or set error_, and the first error ends the loop. Whether the
 * options fit the subcommand is checked only after the last word, since they may come before it.
 * Environment defaults are a separate step for afterwards, because they fill only fields still
 * empty.
 */
#include "cli/options.h"

#include <cstdlib>
#include <map>
#include <string_view>

#include "cli/hints.h"
#include "cli/nearest_word.h"
#include "textutil/cp437.h"

#ifndef QUOXCFG_VERSION
// Must be a string literal, quotes included, as VersionText joins it to its neighbours at compile
// time.
#define QUOXCFG_VERSION "unknown"
#endif

namespace cli {

namespace {

// The prompt's field holds this many characters: a longer directory could
// not have been typed there.
constexpr size_t kFieldLength = 60;

std::string DidYouMean(const std::string& word) {
  return word.empty() ? "" : "; did you mean " + word + "?";
}

bool IsSubcommand(Mode mode) {
  return mode == Mode::kInstall || mode == Mode::kUninstall || mode == Mode::kStatus;
}

// Parses one word after another; the first that is no option names the
// subcommand. Options that hold for every mode may stand anywhere.
class Parser {
 public:
  // Keeps a reference, so the vector must outlive the parser.
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  std::optional<Options> Parse(std::string* error) {
    while (at_ < arguments_.size() && error_.empty()) Word(arguments_[at_++]);
    // Skipped after an error, so a wrong word is reported before a wrong combination. Help does
    // not excuse a wrong word: "--help --frobnicate" is still an error.
    if (error_.empty()) CheckCombination();
    if (!error_.empty()) {
      *error = error_;
      return std::nullopt;
    }
    // Set last, over the subcommand's mode: "install --help" gives kHelp.
    if (help_) options_.mode = Mode::kHelp;
    return options_;
  }

 private:
  void Word(const std::string& word) {
    // A lone "-" counts as a word, and so does an empty argument; both go to Subcommand.
    if (only_words_ || word == "-" || !word.starts_with("-")) return Subcommand(word);
    if (word == "--") {
      only_words_ = true;
      return;
    }
    std::string name = word;
    std::optional<std::string> value;
    // Only the first = splits, so --dosbox-conf=a=b gives "a=b". After a single dash nothing is
    // split. Nothing after the = is still a value, an empty one, and not a missing one.
    if (size_t equals = word.find('='); word.starts_with("--") && equals != std::string::npos) {
      name = word.substr(0, equals);
      value = word.substr(equals + 1);
    }
    Option(name, value);
  }

  void Subcommand(const std::string& word) {
    // The mode doubles as the mark that a subcommand was seen. Help and version have flags of
    // their own, so "--version install" is not taken for two subcommands.
    if (options_.mode != Mode::kInteractive) {
      error_ = "unexpected argument '" + word + "'";
    } else if (word == "install") {
      options_.mode = Mode::kInstall;
    } else if (word == "uninstall") {
      options_.mode = Mode::kUninstall;
    } else if (word == "status") {
      options_.mode = Mode::kStatus;
    } else {
      error_ = "unknown subcommand '" + word + "'" +
               DidYouMean(NearestWord(word, {"install", "uninstall", "status"}));
    }
  }

  // Names are matched whole and in their own case: --Quiet is unknown, though the guess, made in
  // lower case, still finds --quiet.
  void Option(const std::string& name, std::optional<std::string> value) {
    if (name == "-h" || name == "--help") return Flag(name, value, &help_);
    if (name == "--version") return Flag(name, value, &version_);
    if (name == "-q" || name == "--quiet") return Flag(name, value, &options_.quiet);
    if (name == "--dry-run") return Flag(name, value, &options_.dry_run);
    if (name == "--delete-files") return Flag(name, value, &options_.delete_files);
    if (name == "--all") return Flag(name, value, &options_.all);
    if (name == "--json") return Flag(name, value, &options_.json);
    if (name == "--announce" || name == "--no-announce") {
      // Flag can only set true, so it writes to a throwaway here and the answer is stored below;
      // it is still called for its check that no value was given.
      bool unused = false;
      Flag(name, value, &unused);
      // The same one given twice is accepted; only opposite answers clash. The optional tells "not
      // given" from false.
      if (options_.announce && *options_.announce != (name == "--announce"))
        error_ = "--announce and --no-announce cannot both be given";
      options_.announce = name == "--announce";
      used_[name] = true;
      return;
    }
    // Where the value goes; still null after the comparisons, it means that no name matched. The
    // LORD directory lands in a local first, as LordDirectory converts it before storing it.
    std::string* target = nullptr;
    if (name == "--dosbox-conf") target = &options_.dosbox_conf;
    if (name == "--module-dir") target = &options_.module_dir;
    std::string lord_dir;
    if (name == "--lord-dir") target = &lord_dir;
    if (target == nullptr) {
      error_ =
          "unknown option '" + name + "'" +
          DidYouMean(NearestWord(
              name.substr(0, name.find('=')),
              {"--help", "--version", "--quiet", "--dry-run", "--delete-files", "--announce",
               "--no-announce", "--dosbox-conf", "--module-dir", "--lord-dir", "--all", "--json"}));
      return;
    }
    // The next word is used up here, whatever it begins with, so that Parse's loop does not meet
    // it again as a subcommand. A value given with = leaves the next word alone.
    if (!value && at_ < arguments_.size()) value = arguments_[at_++];
    if (!value) {
      error_ = "option '" + name + "' needs a value";
      return;
    }
    *target = *value;
    used_[name] = true;
    if (name == "--lord-dir") LordDirectory(*value);
    // A host directory may hold " --"; a DOS path never does.
    if (name == "--module-dir" && !NamesHostDirectory(*value)) error_ = OptionInValue(name, *value);
  }

  void Flag(const std::string& name, const std::optional<std::string>& value, bool* flag) {
    // "--dry-run=" is refused as well, its value being empty but present.
    if (value) error_ = "option '" + name + "' takes no value";
    *flag = true;
    used_[name] = true;
  }

  // As it could have been typed at the prompt: code page 437 characters,
  // no control characters, within the field.
  void LordDirectory(const std::string& utf8) {
    std::string typed;
    // The assignment also clears error_ when the value passes; nothing is lost, since the loop
    // calls Word only while error_ is empty.
    if (error_ = OptionInValue("--lord-dir", utf8); !error_.empty()) return;
    if (utf8.empty() || !textutil::NameFromUtf8(utf8, &typed)) {
      error_ = utf8.empty() ? "--lord-dir needs a directory"
                            : "--lord-dir: the directory has characters DOS cannot show";
      return;
    }
    // From here on typed holds code page 437, one byte to a character, so its size counts
    // characters as the prompt's field does.
    for (char c : typed) {
      // Where char is signed, a letter from 0x80 up would be negative and pass for a control
      // character: 0x9a would read as -102, below 32.
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 32 || u == 127) error_ = "--lord-dir: the directory holds a control character";
    }
    // Done before the length test, so that the text measured is the text kept.
    typed = SingleSeparators(typed);
    if (typed.size() > kFieldLength) error_ = "--lord-dir: at most 60 characters, as at the prompt";
    options_.lord_dir = typed;
  }

  // Each subcommand option belongs to its subcommands.
  void CheckCombination() {
    struct Belongs {
      const char* option;
      bool install, uninstall, status;
    };
    // Options missing here, such as --quiet and --module-dir, go with every mode, so a new option
    // tied to a subcommand needs a row. The order decides which misfit is named first: "status
    // --dry-run --announce" complains of --announce.
    constexpr Belongs kBelongs[] = {
        {"--lord-dir", true, true, true},      {"--announce", true, false, false},
        {"--no-announce", true, false, false}, {"--delete-files", false, true, false},
        {"--dry-run", true, true, false},      {"--all", false, false, true},
        {"--json", false, false, true},
    };
    // Help and version go with any options, misfits included: "status --announce --help" gives the
    // help. Asked for both, help wins, as Parse sets it afterwards.
    if (help_ || version_) {
      if (!help_) options_.mode = Mode::kVersion;
      return;
    }
    for (const Belongs& b : kBelongs) {
      if (!used_[b.option]) continue;
      bool fits = (options_.mode == Mode::kInstall && b.install) ||
                  (options_.mode == Mode::kUninstall && b.uninstall) ||
                  (options_.mode == Mode::kStatus && b.status);
      if (fits) continue;
      // Without a subcommand no column fits, so every option in the table ends here, --lord-dir
      // too.
      error_ =
          std::string("option '") + b.option + "' " +
          (IsSubcommand(options_.mode) ? "does not go with this subcommand" : "needs a subcommand");
      return;
    }
  }

  const std::vector<std::string>& arguments_;
  size_t at_ = 0;
  // Set by -- and never cleared: every later word is a subcommand or an error.
  bool only_words_ = false;
  bool help_ = false;
  bool version_ = false;
  std::string error_;
  Options options_;
  std::map<std::string, bool> used_;  // the options given
};

}  // namespace

std::optional<Options> ParseCommandLine(const std::vector<std::string>& arguments,
                                        std::string* error) {
  return Parser(arguments).Parse(error);
}

// To be called after parsing: a field already set is left alone, so an option beats the
// environment. An option given as "" counts as not given here.
void TakeDefaultsFromEnvironment(Options* options) {
  auto from = [](std::string* value, const char* variable) {
    const char* setting = std::getenv(variable);
    if (value->empty() && setting != nullptr) *value = setting;
  };
  from(&options->dosbox_conf, "QUOXCFG_DOSBOX_CONF");
  from(&options->module_dir, "QUOXCFG_MODULE_DIR");
}

std::string UsageText() {
  return "usage: quoxcfg [-q] [--dosbox-conf FILE] [--module-dir DIR]\n"
         "       quoxcfg [OPTIONS] install [--lord-dir DIR] [--announce | --no-announce] "
         "[--dry-run]\n"
         "       quoxcfg [OPTIONS] uninstall [--lord-dir DIR] [--delete-files] [--dry-run]\n"
         "       quoxcfg [OPTIONS] status [--lord-dir DIR] [--all] [--json]\n"
         "       quoxcfg --help | --version\n";
}

// Written by hand, so a new option, default or exit code must be entered here too. Keep two spaces
// before an exit code and one after it, the form that options_test.cc searches for.
std::string HelpText() {
  return UsageText() +
         "\n"
         "Installs The Zembrel into LORD's in-game module list, or takes it out again.\n"
         "Without a subcommand: the menu, in a terminal of at least 80x25.\n"
         "\n"
         "Subcommands (no terminal needed; the screen's lines are printed as text):\n"
         "  install              the menu's Install; of a module partly in place it\n"
         "                       writes only what is missing, and of one wholly in\n"
         "                       place nothing (done, in one line)\n"
         "  uninstall            the menu's Uninstall: takes out of 3RDPARTY.DAT each\n"
         "                       entry whose launcher (its first word) is QUOX.BAT, with\n"
         "                       its text, and out of MAINT.BAT each line whose command\n"
         "                       (after @ and CALL) is QUOX.BAT or QUOX; other modules'\n"
         "                       lines stay, whatever they mention\n"
         "  status               what of the module is in place; changes nothing\n"
         "  status --all         also every fault of LORD's module set-up that DOS would\n"
         "                       meet: 3RDPARTY.DAT, MAINT.BAT and the launchers they\n"
         "                       name, one line per finding; changes nothing\n"
         "\n"
         "Options:\n"
         "  --lord-dir DIR       the LORD directory in DOS form, as typed at the prompt\n"
         "                       (C:\\LORD\\, with its backslash, quoted for the shell:\n"
         "                       'C:\\LORD\\'); default: the one kept in QUOXCFG.CFG,\n"
         "                       else C:\\LORD\\\n"
         "  --announce           install: announce the module in the news and the bar\n"
         "                       (the default, as Enter answers)\n"
         "  --no-announce        install: do not announce it\n"
         "  --delete-files       uninstall: delete the module's own files too\n"
         "  --all                status: every finding, not only the module's\n"
         "  --json               status: one JSON document on standard output instead\n"
         "                       of the lines\n"
         "  --dry-run            change nothing; print the changes as unified diffs\n"
         "                       (the command's own lines go to standard error)\n"
         "  --dosbox-conf FILE   the drive map from the mount lines of a DOSBox\n"
         "                       configuration file [QUOXCFG_DOSBOX_CONF]; default:\n"
         "                       the one DOSBox reads when started without -conf\n"
         "                       (dosbox.conf here, else ~/.dosbox/dosbox-0.74-3.conf)\n"
         "  --module-dir DIR     the module's directory on the host, the one holding\n"
         "                       Zembrel.EXE, or its DOS path (C:\\DOORS\\QUOX\\)\n"
         "                       through the drive map [QUOXCFG_MODULE_DIR];\n"
         "                       default: this program's own directory if Zembrel.EXE\n"
         "                       is there, else the working directory if it is there;\n"
         "                       an install into a directory without it is refused\n"
         "                       (exit code 18)\n"
         "  -q, --quiet          nothing on standard output or error when the command\n"
         "                       did what was asked (for status: any answer); errors,\n"
         "                       refusals and findings still go to standard error\n"
         "  -h, --help           this text\n"
         "  --version            the version\n"
         "Options also take the form --option=VALUE. -q, --dosbox-conf and --module-dir\n"
         "may stand before or after the subcommand. QUOXCFG_DRIVE_<letter>=DIR maps a\n"
         "drive and wins over the configuration file (QUOXCFG_DRIVE_C=/ for the host\n"
         "root); with no drive mapped, install and uninstall change nothing (exit code\n"
         "21). A directory given or typed with / is taken with \\, as DOS's command\n"
         "interpreter reads /LORD/ as switches; a doubled \\ given is one. Every end\n"
         "other than done is said in one line on standard error.\n"
         "\n"
         "Exit codes:\n"
         "  0    done; also every end of the menu, quitting included\n"
         "  1    cannot start (no terminal for the menu, module directory unusable,\n"
         "       DOSBox configuration unreadable)\n"
         "  2-5, 100-105, 203\n"
         "       a run-time error stop: the DOS error number (2 file not found,\n"
         "       3 path not found, 4 too many open files, 5 access denied, 100 disk\n"
         "       read error, 101 disk write error, 203 out of memory)\n"
         "  10   not given any more: an install of a module in place is done (0)\n"
         "  11   not installed\n"
         "  12   LORD.EXE not found         13   3RDPARTY.DAT not found\n"
         "  14   another quoxcfg is busy in the LORD or module directory\n"
         "  15   a directory name DOS cannot reach (no 8.3 name)\n"
         "  16   no directory given         17   partly installed (status)\n"
         "  18   install: Zembrel.EXE is not in the module directory\n"
         "  19   status --all: something was found (the lines say what)\n"
         "  20   install: done, but DOS would not run all of it (a MAINT.BAT line\n"
         "       before our call that DOS never comes back from, say); the line on\n"
         "       standard error says which and how to mend it\n"
         "  21   install, uninstall: no drive is mapped, nothing was changed\n"
         "  22   the directory QUOXCFG.CFG remembers is another user's: give\n"
         "       --lord-dir\n"
         "  64   usage error                70   internal error\n"
         "  128+N  ended by signal N        255  Ctrl-C\n";
}

std::string VersionText() { return "quoxcfg " QUOXCFG_VERSION "\n"; }

}  // namespace cli
