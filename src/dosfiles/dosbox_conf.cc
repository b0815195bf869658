#include "dosfiles/dosbox_conf.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "dosfiles/host_calls.h"
#include "textutil/cp437.h"

namespace dosfiles {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text) {
  size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// "[ AutoExec ] anything" gives "autoexec".
std::string SectionName(std::string_view header) {
  header.remove_prefix(1);
  return Lower(Trim(header.substr(0, header.find(']'))));
}

enum class Command { kOther, kMount, kImgmount };

// The command of a trimmed line; *args gets what follows its name. The
// programs live on Z: and may be called by their file names as well.
Command CommandOf(std::string_view line, std::string_view* args) {
  if (line.starts_with('@')) line = Trim(line.substr(1));
  size_t end = std::min(line.find_first_of(kBlanks), line.size());
  std::string name = Lower(line.substr(0, end));
  *args = line.substr(end);
  if (name.starts_with("z:")) name.erase(0, 2);
  if (name.starts_with('\\')) name.erase(0, 1);
  if (name.ends_with(".com")) name.resize(name.size() - 4);
  if (name == "mount") return Command::kMount;
  if (name == "imgmount") return Command::kImgmount;
  return Command::kOther;
}

// Splits the arguments into words as the DOS shell does, leaving out
// redirections and whatever follows a pipe: ">nul" would otherwise count as
// one more path. False for a quote left open or a redirection to nowhere.
bool SplitWords(std::string_view text, std::vector<std::string>* words) {
  std::string word;
  bool in_word = false, quoted = false, redirected = false;
  auto end_word = [&] {
    if (!in_word) return;
    if (!redirected) words->push_back(word);
    redirected = in_word = false;
    word.clear();
  };
  for (char c : text) {
    if (quoted || c == '"') {
      if (c == '"')
        quoted = !quoted;
      else
        word += c;
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '<' || c == '>' || c == '|') {
      end_word();
      if (c == '|') break;
      if (c == '<' || c == '>') redirected = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  end_word();
  return !quoted && !redirected;
}

struct MountArgs {
  std::vector<std::string> positional;  // the letter, then the path or the image files
  std::string type = "dir";             // lower case
  bool unmount = false;
};

bool TakesValue(std::string_view option) {
  static constexpr std::string_view kWithValue[] = {"-t",     "-label", "-size", "-freesize",
                                                    "-usecd", "-fs",    "-ide",  "-o"};
  return std::find(std::begin(kWithValue), std::end(kWithValue), option) != std::end(kWithValue);
}

// Options may stand anywhere among the words. False when one lacks its value.
bool SortWords(const std::vector<std::string>& words, MountArgs* args) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (!words[i].starts_with('-')) {
      args->positional.push_back(words[i]);
      continue;
    }
    std::string option = Lower(words[i]);
    if (option == "-u") args->unmount = true;
    if (!TakesValue(option)) continue;
    if (++i == words.size()) return false;
    if (option == "-t") args->type = Lower(words[i]);
  }
  return true;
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

// An absolute path with ".", ".." and extra slashes worked out from its text
// alone: the directory need not exist on this machine.
std::string Normalise(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    size_t slash = std::min(path.find('/'), path.size());
    std::string_view part = path.substr(0, slash);
    path.remove_prefix(std::min(slash + 1, path.size()));
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  std::string result;
  for (std::string_view part : parts) result.append("/").append(part);
  return result.empty() ? "/" : result;
}

// The host directory a mount path names; empty when it starts from "~" and
// the home directory is unknown.
std::string HostDirectory(const std::string& path, const std::string& conf_dir,
                          const std::string& home) {
  if (path == "~" || path.starts_with("~/")) {
    return home.starts_with('/') ? Normalise(home + path.substr(1)) : "";
  }
  return Normalise(path.starts_with('/') ? path : conf_dir + "/" + path);
}

// Follows the lines of [autoexec] one by one, keeping the map as it stands
// after each.
class DriveMapBuilder {
 public:
  DriveMapBuilder(std::string_view conf_name, const std::string& conf_dir, const std::string& home)
      : conf_name_(conf_name), conf_dir_(conf_dir), home_(home) {
    std::fill(std::begin(letter_note_), std::end(letter_note_), -1);
  }

  void Line(std::string_view line, size_t number);
  DosboxDrives Finish();
  void Keep(std::string_view line) { result_.autoexec.emplace_back(line); }

 private:
  struct Note {
    int letter;  // the letter whose being unmapped it explains, or -1
    std::string text;
  };

  void Mount(const MountArgs& args);
  void Imgmount(const MountArgs& args);
  void Unmount(const MountArgs& args);
  void Map(int letter, std::string host_dir);
  // `why` (empty for no note) finishes "drive X: ...".
  void Unmap(int letter, std::string_view why);
  void NotUnderstood();
  std::string Where() const { return std::string(conf_name_) + ":" + std::to_string(number_); }

  std::string_view conf_name_;
  const std::string& conf_dir_;
  const std::string& home_;
  std::string_view line_;
  size_t number_ = 0;
  DosboxDrives result_;
  std::vector<Note> notes_;
  int letter_note_[26];  // index in notes_ of the note on why the letter is unmapped, or -1
};

void DriveMapBuilder::Line(std::string_view line, size_t number) {
  line_ = line;
  number_ = number;
  std::string_view args_text;
  Command command = CommandOf(line, &args_text);
  if (command == Command::kOther) return;
  std::vector<std::string> words;
  MountArgs args;
  if (!SplitWords(args_text, &words) || !SortWords(words, &args)) return NotUnderstood();
  if (args.unmount) return Unmount(args);
  if (command == Command::kMount) return Mount(args);
  Imgmount(args);
}

void DriveMapBuilder::Mount(const MountArgs& args) {
  // With no path DOSBox only reports what is mounted.
  if (args.positional.size() < 2) return;
  int letter = LetterIndex(args.positional[0]);
  const std::string& type = args.type;
  bool known_type = type == "dir" || type == "floppy" || type == "cdrom" || type == "overlay";
  if (letter < 0 || args.positional.size() > 2 || args.positional[1].empty() || !known_type) {
    return NotUnderstood();
  }
  if (type == "overlay") {
    return Unmap(letter,
                 "has an overlay (mount -t overlay); edits from here would not be what DOS sees");
  }
  std::string host_dir = HostDirectory(args.positional[1], conf_dir_, home_);
  if (host_dir.empty()) return Unmap(letter, "is mounted from under ~, but HOME is not set");
  Map(letter, std::move(host_dir));
}

void DriveMapBuilder::Imgmount(const MountArgs& args) {
  if (args.positional.size() < 2) return;
  const std::string& target = args.positional[0];
  // 0 to 3 are BIOS disk numbers, for booting: no letter changes.
  if (target.size() == 1 && target[0] >= '0' && target[0] <= '3') return;
  int letter = LetterIndex(target);
  if (letter < 0) return NotUnderstood();
  Unmap(letter, "is a disk image (imgmount); its files cannot be edited from here");
}

void DriveMapBuilder::Unmount(const MountArgs& args) {
  int letter = args.positional.size() == 1 ? LetterIndex(args.positional[0]) : -1;
  if (letter < 0) return NotUnderstood();
  Unmap(letter, "");
}

void DriveMapBuilder::Map(int letter, std::string host_dir) {
  result_.drives[letter] = {.mounted = true, .host_dir = std::move(host_dir)};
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
    if (letter < 0 || letter_note_[letter] == static_cast<int>(i)) {
      result_.notes.push_back(std::move(notes_[i].text));
    }
  }
  return std::move(result_);
}

// Any real configuration fits in this many bytes, with room to spare.
constexpr size_t kMostConfBytes = 1 << 20;

// The whole file; false with *why set when it cannot be read. Only a regular
// file of a sensible size is read: a FIFO would block the start for good,
// and /dev/zero would never end.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* why) {
  int fd = host::Open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = host::Fstat(fd, &st) == 0;
  if (!ok) {
    *why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    ok = false;
    *why = "not a regular file";
  }
  char buffer[16384];
  ssize_t got = 0;
  while (ok && (got = host::Read(fd, buffer, sizeof buffer)) > 0) {
    bytes->append(buffer, static_cast<size_t>(got));
    if (bytes->size() > kMostConfBytes) {
      ok = false;
      *why = "larger than 1 MiB, which no DOSBox configuration is";
    }
  }
  if (ok && got < 0) {
    ok = false;
    *why = std::strerror(errno);
  }
  host::Close(fd);
  return ok;
}

// The absolute directory of a file; false with errno set when the working
// directory is needed and unknown.
bool DirectoryOf(const std::string& path, std::string* dir) {
  std::string absolute = path;
  if (!path.starts_with('/')) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
    absolute = std::string(cwd) + "/" + path;
  }
  *dir = Normalise(absolute + "/..");
  return true;
}

}  // namespace

DosboxDrives ParseDosboxConf(std::string_view text, std::string_view conf_name,
                             const std::string& conf_dir, const std::string& home) {
  DriveMapBuilder builder(conf_name, conf_dir, home);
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
  std::string text, conf_dir, why;
  if (!ReadWholeFile(path, &text, &why)) {
    *error = "cannot read " + path + ": " + why;
    return false;
  }
  if (!DirectoryOf(path, &conf_dir)) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  const char* home = ::getenv("HOME");
  *drives = ParseDosboxConf(text, path, conf_dir, home != nullptr ? home : "");
  return true;
}

}  // namespace dosfiles
