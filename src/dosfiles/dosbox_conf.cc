#include "dosfiles/dosbox_conf.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "dosfiles/dos_path.h"
#include "dosfiles/failures.h"
#include "host/host_calls.h"
#include "host/host_dir.h"
#include "host/host_path.h"
#include "host/owner_rights.h"
#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace dosfiles {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text) {
  size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// "[ AutoExec ] anything" gives "autoexec".
std::string SectionName(std::string_view header) {
  header.remove_prefix(1);
  return textutil::LowerString(Trim(header.substr(0, header.find(']'))));
}

enum class Command { kOther, kMount, kImgmount };

// The command of a trimmed line; *args gets what follows its name. The
// programs live on Z: and may be called by their file names as well.
Command CommandOf(std::string_view line, std::string_view* args) {
  if (line.starts_with('@')) line = Trim(line.substr(1));
  size_t end = std::min(line.find_first_of(kBlanks), line.size());
  std::string name = textutil::LowerString(line.substr(0, end));
  *args = line.substr(end);
  if (name.starts_with("z:")) name.erase(0, 2);
  if (name.starts_with('\\')) name.erase(0, 1);
  if (name.ends_with(".com")) name.resize(name.size() - 4);
  if (name == "mount") return Command::kMount;
  if (name == "imgmount") return Command::kImgmount;
  return Command::kOther;
}

// Splits the arguments into words as DOSBox's shell and its programs do:
// redirections (">nul", "> log", "<x") are the shell's and go, a "|" ends
// the command; only a blank parts words (a tab is part of one); a double
// quote at the start of a word groups it up to the next quote (or the end)
// and goes, elsewhere it is a character like any other.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false, redirected = false;
  auto end_word = [&] {
    if (in_word && !redirected) words.push_back(word);
    if (in_word) redirected = false;
    in_word = false;
    word.clear();
  };
  for (char c : text) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
        end_word();
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '<' || c == '>' || c == '|') {
      end_word();
      if (c == '|') break;
      if (c != ' ') redirected = true;
    } else if (c == '"' && !in_word) {
      quoted = in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  end_word();
  return words;
}

// The value of the first option `name` (in any case) that has a word after
// it, as DOSBox's programs find one; taken out of `words` with its value
// when `remove`. An option that is the last word is no option: it stays.
std::optional<std::string> TakeOption(std::vector<std::string>& words, std::string_view name,
                                      bool remove) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (textutil::LowerString(words[i]) != name) continue;
    if (i + 1 == words.size()) return std::nullopt;
    std::string value = words[i + 1];
    if (remove)
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i),
                  words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return value;
  }
  return std::nullopt;
}

// 0 for A: to 25 for Z: ("c" and "C:" alike), -1 for anything else.
int LetterIndex(std::string_view word) {
  if (word.size() == 2 && word[1] == ':') word.remove_suffix(1);
  if (word.size() != 1) return -1;
  char c = word[0];
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// The host directory a mount path names, as DOSBox takes "~" for the home
// directory: "" when it starts from "~" and the home directory is unknown,
// or when it is relative (*relative set): DOSBox takes such a path from the
// directory it is started in, which cannot be known here.
std::string HostDirectory(const std::string& path, const std::string& home, bool* relative) {
  *relative = false;
  if (path == "~" || path.starts_with("~/")) {
    return home.starts_with('/') ? host::NormalHostPath(home + path.substr(1)) : "";
  }
  if (path.starts_with('/')) return host::NormalHostPath(path);
  *relative = true;
  return "";
}

// Follows the lines of [autoexec] one by one, keeping the map as it stands
// after each, as DOSBox keeps its drives: a letter once mounted stays so
// until it is unmounted, and a mount of it meanwhile is refused.
class DriveMapBuilder {
 public:
  DriveMapBuilder(std::string_view conf_name, const std::string& home, const MountCheck& check)
      : conf_name_(conf_name), home_(home), check_(check) {
    std::fill(std::begin(letter_note_), std::end(letter_note_), -1);
    std::fill(std::begin(taken_), std::end(taken_), 0);
  }

  void Line(std::string_view line, size_t number);
  DosboxDrives Finish();
  void Keep(std::string_view line) { result_.autoexec.emplace_back(line); }

 private:
  struct Note {
    int letter;  // the letter whose being unmapped it explains, or -1
    std::string text;
  };

  void Mount(std::vector<std::string> words);
  void MountDirectory(int letter, const std::string& type, const std::string& path);
  void Imgmount(std::vector<std::string> words);
  void Unmount(int letter);
  bool RefusedAsTaken(int letter);
  void Map(int letter, std::string host_dir);
  // `why` (empty for no note) finishes "drive X: ...".
  void Unmap(int letter, std::string_view why);
  void NotUnderstood();
  std::string Where() const { return std::string(conf_name_) + ":" + std::to_string(number_); }

  std::string_view conf_name_;
  const std::string& home_;
  const MountCheck& check_;
  std::string_view line_;
  size_t number_ = 0;
  DosboxDrives result_;
  std::vector<Note> notes_;
  int letter_note_[26];  // index in notes_ of the note on why the letter is unmapped, or -1
  size_t taken_[26];     // the line that mounted the letter in DOSBox, or 0
};

void DriveMapBuilder::Line(std::string_view line, size_t number) {
  line_ = line;
  number_ = number;
  std::string_view args_text;
  Command command = CommandOf(line, &args_text);
  if (command == Command::kOther) return;
  // A tab is no blank to DOSBox: words it holds are not the ones meant.
  const bool tab = args_text.find('\t') != std::string_view::npos;
  if (args_text.starts_with('\t')) return NotUnderstood();
  std::vector<std::string> words = SplitWords(args_text);
  if (tab && words.size() < 2) return NotUnderstood();
  if (command == Command::kMount) return Mount(std::move(words));
  Imgmount(std::move(words));
}

// In DOSBox's order: an unmount, the type and the options that go with it,
// then the letter and the path, the first two words left.
void DriveMapBuilder::Mount(std::vector<std::string> words) {
  if (const std::optional<std::string> letter = TakeOption(words, "-u", false)) {
    return Unmount(LetterIndex(letter->substr(0, 1)));
  }
  const std::string type = TakeOption(words, "-t", true).value_or("dir");
  TakeOption(words, "-freesize", true);
  TakeOption(words, "-size", true);
  // With no path DOSBox only reports what is mounted.
  if (words.size() < 2) return;
  const int letter = LetterIndex(words[0]);
  const bool known_type = type == "dir" || type == "floppy" || type == "cdrom" || type == "overlay";
  if (letter < 0 || words[1].empty() || !known_type) return NotUnderstood();
  MountDirectory(letter, type, words[1]);
}

void DriveMapBuilder::MountDirectory(int letter, const std::string& type, const std::string& path) {
  if (type == "overlay") {
    return Unmap(letter,
                 "has an overlay (mount -t overlay); edits from here would not be what DOS sees");
  }
  if (RefusedAsTaken(letter)) return;
  bool relative = false;
  std::string host_dir = HostDirectory(path, home_, &relative);
  const std::string drive = std::string(1, static_cast<char>('A' + letter));
  if (relative) {
    taken_[letter] = number_;
    return Unmap(letter, "is mounted from the relative path " + textutil::VisibleHostText(path) +
                             ", which DOSBox takes from the directory it is started in: write "
                             "an absolute path in that line, or set QUOXCFG_DRIVE_" +
                             drive + "=<host directory>");
  }
  if (host_dir.empty()) return Unmap(letter, "is mounted from under ~, but HOME is not set");
  if (const std::string why = check_(host_dir); !why.empty()) {
    return Unmap(letter, "is mounted from " + textutil::VisibleHostText(host_dir) + ", but " + why +
                             ", so DOSBox does not mount it");
  }
  taken_[letter] = number_;
  Map(letter, std::move(host_dir));
}

void DriveMapBuilder::Imgmount(std::vector<std::string> words) {
  for (std::string_view option : {"-t", "-fs", "-size", "-ide", "-o"}) {
    while (TakeOption(words, option, true)) {
    }
  }
  if (words.size() < 2) return;
  const std::string& target = words[0];
  // 0 to 3 are BIOS disk numbers, for booting: no letter changes.
  if (target.size() == 1 && target[0] >= '0' && target[0] <= '3') return;
  int letter = LetterIndex(target);
  if (letter < 0) return NotUnderstood();
  if (RefusedAsTaken(letter)) return;
  taken_[letter] = number_;
  Unmap(letter, "is a disk image (imgmount); its files cannot be edited from here");
}

void DriveMapBuilder::Unmount(int letter) {
  if (letter < 0) return;
  taken_[letter] = 0;
  Unmap(letter, "");
}

// DOSBox mounts no letter twice: the line is said to do nothing.
bool DriveMapBuilder::RefusedAsTaken(int letter) {
  if (taken_[letter] == 0) return false;
  notes_.push_back({-1, Where() + ": drive " + std::string(1, static_cast<char>('A' + letter)) +
                            ": is mounted already by line " + std::to_string(taken_[letter]) +
                            ", so DOSBox refuses this line (mount -u " +
                            static_cast<char>('a' + letter) + " first)"});
  return true;
}

void DriveMapBuilder::Map(int letter, std::string host_dir) {
  result_.drives[letter] = {.mounted = true, .host_dir = std::move(host_dir), .unmapped_note = {}};
  letter_note_[letter] = -1;
}

void DriveMapBuilder::Unmap(int letter, std::string_view why) {
  result_.drives[letter] = {};
  letter_note_[letter] = -1;
  if (why.empty()) return;
  letter_note_[letter] = static_cast<int>(notes_.size());
  std::string drive = std::string("drive ") + static_cast<char>('A' + letter) + ": ";
  notes_.push_back({letter, Where() + ": " + drive + std::string(why)});
}

void DriveMapBuilder::NotUnderstood() {
  notes_.push_back({-1, Where() + ": not understood: " + textutil::VisibleHostText(line_)});
}

DosboxDrives DriveMapBuilder::Finish() {
  for (size_t i = 0; i < notes_.size(); ++i) {
    int letter = notes_[i].letter;
    if (letter >= 0 && letter_note_[letter] != static_cast<int>(i)) continue;
    if (letter >= 0) result_.drives[letter].unmapped_note = notes_[i].text;
    result_.notes.push_back(std::move(notes_[i].text));
  }
  return std::move(result_);
}

// Any real configuration fits in this many bytes, with room to spare.
constexpr size_t kMostConfBytes = 1 << 20;

bool ReadAll(int fd, std::string* bytes, std::string* why) {
  char buffer[16384];
  ssize_t got = 0;
  while ((got = host::Read(fd, buffer, sizeof buffer)) > 0) {
    bytes->append(buffer, static_cast<size_t>(got));
    if (bytes->size() > kMostConfBytes) {
      *why = "larger than 1 MiB, which no DOSBox configuration is";
      return false;
    }
  }
  if (got < 0) *why = std::strerror(errno);
  return got == 0;
}

// A configuration file as read: its text, or why it could not be read.
struct ConfFile {
  bool read = false;
  bool missing = false;  // nothing is there, or its directory is not
  std::string why;
  std::string text;
  uid_t owner = 0;  // of what was opened
};

std::string WorkingDirectory() {
  const std::string cwd = host::WorkingDirectory();
  return cwd.empty() ? "." : cwd;
}

// The file at `path` opened as the game's files are: beneath directories
// held open, a link followed only under the link rule, and under root only
// what the owner of its directory could read itself. A configuration may lie
// in the game's directories (the module's, or the game's home after a plain
// su): a link there to a file of root's must not show root's lines in the
// notes. 2 or 3 when there is nothing at `path`.
Failure OpenConfFile(const std::string& path, int* fd, uid_t* owner) {
  const std::string absolute =
      host::NormalHostPath(path.starts_with('/') ? path : WorkingDirectory() + "/" + path);
  host::HostDir dir;
  host::HostPlace place;
  if (Failure failure = host::OpenHostDirectory(host::ParentPath(absolute), &dir)) return failure;
  if (Failure failure = host::LookAt(dir, host::BaseName(absolute), &place)) return failure;
  if (place.exists && S_ISLNK(place.st.st_mode)) {
    host::HostPlace end;
    if (Failure failure = host::FollowTrustedLinks(place, &end)) return failure;
    place = std::move(end);
  }
  if (!place.exists) return runtime::HostFailure(kFileNotFound, ENOENT);
  if (Failure failure = host::RefuseUnlessOwnerCouldRead(place)) return failure;
  *owner = place.st.st_uid;
  return host::OpenPlace(place, O_RDONLY | O_NONBLOCK, fd);
}

// Only a regular file of a sensible size is read: a FIFO would block the
// start for good, and /dev/zero would never end.
ConfFile ReadWholeFile(const std::string& path) {
  ConfFile file;
  int fd = -1;
  if (const Failure failure = OpenConfFile(path, &fd, &file.owner)) {
    file.missing = failure.dos_error == kFileNotFound || failure.dos_error == kPathNotFound;
    file.why = runtime::Reason(failure);
    return file;
  }
  file.read = ReadAll(fd, &file.text, &file.why);
  host::Close(fd);
  return file;
}

std::string HomeDirectory() {
  if (const char* home = ::getenv("HOME"); home != nullptr) return home;
  const struct passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The files DOSBox looks for, in its order, when started without -conf.
std::vector<std::string> DefaultConfPlaces() {
  std::vector<std::string> places = {WorkingDirectory() + "/dosbox.conf"};
  if (const std::string home = HomeDirectory(); home.starts_with('/'))
    places.push_back(home + "/.dosbox/" + kDosboxOwnConfName);
  return places;
}

}  // namespace

DosboxDrives ParseDosboxConf(std::string_view text, std::string_view conf_name,
                             const std::string& home, const MountCheck& check) {
  DriveMapBuilder builder(conf_name, home, check);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark
  bool in_autoexec = false;
  for (size_t number = 1; !text.empty(); ++number) {
    size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = Trim(line);
    if (line.starts_with('[')) {
      in_autoexec = SectionName(line) == "autoexec";
    } else if (in_autoexec && !line.empty() && !line.starts_with('#')) {
      builder.Keep(line);
      builder.Line(line, number);
    }
  }
  return builder.Finish();
}

bool ReadDosboxConf(const std::string& path, DosboxDrives* drives, std::string* error) {
  const ConfFile file = ReadWholeFile(path);
  if (!file.read) {
    *error = "cannot read " + path + ": " + file.why;
    return false;
  }
  const char* home = ::getenv("HOME");
  *drives = ParseDosboxConf(file.text, path, home != nullptr ? home : "", WhyNotADriveRoot);
  return true;
}

// The first of DOSBox's places that holds a file decides, as it does for
// DOSBox: one that is passed by is not made up for by the next.
bool ReadDefaultDosboxConf(DosboxDrives* drives, std::string* path,
                           std::vector<std::string>* notes) {
  for (const std::string& place : DefaultConfPlaces()) {
    const ConfFile file = ReadWholeFile(place);
    if (file.missing) continue;
    const std::string shown = textutil::VisibleHostText(place);
    if (!file.read) {
      notes->push_back("cannot read " + shown + " (" + file.why + "), DOSBox's own configuration");
    } else if (file.owner != 0 && file.owner != ::geteuid()) {
      notes->push_back(shown + ", DOSBox's own configuration, belongs to user " +
                       std::to_string(file.owner) +
                       ", neither root nor you, so its mount lines are not taken: name it "
                       "with --dosbox-conf FILE to take them");
    } else {
      *path = place;
      *drives = ParseDosboxConf(file.text, shown, HomeDirectory(), WhyNotADriveRoot);
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace dosfiles
