// Writes a large 3RDPARTY.DAT-like file for the benchmarks: CR LF lines of 10
// to 120 printable characters, words, paths and dots as such files have them;
// about one line in a thousand is a line of the module's (its first word is
// the launcher, quox.bat with or without a path, in mixed case), and as many
// again name quox.bat elsewhere, which makes them no line of the module's.
//
// The file is made so that `grep -i quox.bat` (a regular expression, where the
// dot is any character) picks exactly the lines that name quox.bat: a line
// that would match the pattern with something other than a dot between
// "quox" and "bat" is never written. No other line begins with the launcher
// as a batch line's command, with or without its extension.
//
// Usage: make_lines OUTPUT MEGABYTES [SEED]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// xorshift64*: the same file for the same seed on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed ? seed : 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

constexpr std::string_view kWords[] = {
    "C:\\LORD\\", "IGM.BAT", "*",      "Come",   "play",     "the",   "`2", "`0",
    "DOORS\\",    "game",    "LORD",   "module", "READ.ME",  "v1.02", "a",  "of",
    "Barak's",    "tavern",  "Violet", "dragon", "DATA.DAT", "...",   "--", "forest",
    "QUOX",       "quo",     "bat",    "BATTLE", "EXE",      ";",     "in", "Other Places",
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Where `grep -i quox.bat` would match: "quox", any one character, "bat".
bool MatchesPattern(std::string_view line, bool* with_dot) {
  bool any = false;
  *with_dot = true;
  for (size_t i = 0; i + 8 <= line.size(); ++i) {
    std::string_view q = line.substr(i, 4), b = line.substr(i + 5, 3);
    if (Lower(q[0]) == 'q' && Lower(q[1]) == 'u' && Lower(q[2]) == 'o' && Lower(q[3]) == 'x' &&
        Lower(b[0]) == 'b' && Lower(b[1]) == 'a' && Lower(b[2]) == 't') {
      any = true;
      if (line[i + 4] != '.') *with_dot = false;
    }
  }
  return any;
}

std::string MixedCase(Random& random, std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z' && random.Below(2)) c = static_cast<char>(c - 32);
  }
  return out;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return upper;
}

// The word at `at` up to one of `ends`, without any drive and path.
std::string NameAt(std::string_view line, size_t at, const char* ends) {
  at = std::min(at, line.size());
  std::string_view word = line.substr(at, line.find_first_of(ends, at) - at);
  const size_t cut = word.find_last_of("\\/:");
  return Upper(cut == std::string_view::npos ? word : word.substr(cut + 1));
}

// Whether the line begins as a line of the module's: its first word, or its
// command as a batch line (after blanks, @ and CALL), is the launcher.
bool StartsAsModuleLine(std::string_view line) {
  if (NameAt(line, line.find_first_not_of(" \t"), " \t") == "QUOX.BAT") return true;
  constexpr const char* kEnds = " \t/,;=+<>|";
  size_t at = line.find_first_not_of(" \t@");
  std::string command = NameAt(line, at, kEnds);
  if (command == "CALL") command = NameAt(line, line.find_first_not_of(" \t,;=", at + 4), kEnds);
  return command == "QUOX.BAT" || command == "QUOX";
}

enum class Kind { kPlain, kModuleLine, kMention };

std::string MakeLine(Random& random, Kind kind) {
  const int length = 10 + random.Below(111);
  std::string line;
  while (static_cast<int>(line.size()) < length) {
    if (!line.empty()) line += random.Below(8) ? ' ' : '.';
    if (random.Below(4) == 0) {
      line += static_cast<char>(' ' + random.Below(95));
    } else {
      line += kWords[random.Below(sizeof kWords / sizeof kWords[0])];
    }
  }
  line.resize(static_cast<size_t>(length));
  if (kind == Kind::kModuleLine) {
    constexpr std::string_view kLaunchers[] = {"c:\\lord\\quox.bat *", "quox.bat /m",
                                               "d:\\games\\lord\\quox.bat *"};
    line = MixedCase(random, kLaunchers[random.Below(3)]) + " " + line;
  } else if (kind == Kind::kMention) {
    std::string name = MixedCase(random, "quox.bat");
    line.replace(static_cast<size_t>(random.Below(length - 8 + 1)), 8, name);
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT MEGABYTES [SEED]\n", argv[0]);
    return 2;
  }
  const uint64_t target = std::strtoull(argv[2], nullptr, 10) * 1000 * 1000;
  Random random(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 7);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  uint64_t written = 0, lines = 0, named = 0, module_lines = 0;
  while (written < target) {
    const int draw = random.Below(1000);
    const Kind kind = draw == 0 ? Kind::kModuleLine : draw == 1 ? Kind::kMention : Kind::kPlain;
    const bool names_module = kind != Kind::kPlain;
    std::string line;
    bool with_dot = true;
    do {
      line = MakeLine(random, kind);
    } while (MatchesPattern(line, &with_dot) != names_module || !with_dot ||
             StartsAsModuleLine(line) != (kind == Kind::kModuleLine));
    line += "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
      std::perror(argv[1]);
      return 1;
    }
    written += line.size();
    ++lines;
    named += names_module;
    module_lines += kind == Kind::kModuleLine;
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%s: %llu bytes, %llu lines, %llu naming quox.bat, %llu of them beginning with it\n",
              argv[1], static_cast<unsigned long long>(written),
              static_cast<unsigned long long>(lines), static_cast<unsigned long long>(named),
              static_cast<unsigned long long>(module_lines));
  return 0;
}
