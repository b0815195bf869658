#include "console/terminal_type.h"

#include <cstdlib>
#include <string_view>

#include "console/terminfo.h"

namespace console {
namespace {

// The terminal type's own key sequences: the plain keys and xterm's
// modified ones (kUP5 is Ctrl-Up: the digit is xterm's modifier parameter).
// Function keys from kf13 on mean different things on different terminals,
// so only F1 to F12 are taken; the decoder reads the modifiers of xterm's
// sequences itself.
struct NamedCapability {
  const char* name;
  PcKey key;
};
constexpr NamedCapability kKeyCapabilities[] = {
    {"kcuu1", PcKey::kUp},    {"kcud1", PcKey::kDown}, {"kcub1", PcKey::kLeft},
    {"kcuf1", PcKey::kRight}, {"khome", PcKey::kHome}, {"kend", PcKey::kEnd},
    {"kpp", PcKey::kPgUp},    {"knp", PcKey::kPgDn},   {"kich1", PcKey::kIns},
    {"kdch1", PcKey::kDel},   {"kb2", PcKey::kCentre}, {"kcbt", PcKey::kBackTab},
    {"ka1", PcKey::kHome},    {"ka3", PcKey::kPgUp},   {"kc1", PcKey::kEnd},
    {"kc3", PcKey::kPgDn},    {"kf1", PcKey::kF1},     {"kf2", PcKey::kF2},
    {"kf3", PcKey::kF3},      {"kf4", PcKey::kF4},     {"kf5", PcKey::kF5},
    {"kf6", PcKey::kF6},      {"kf7", PcKey::kF7},     {"kf8", PcKey::kF8},
    {"kf9", PcKey::kF9},      {"kf10", PcKey::kF10},   {"kf11", PcKey::kF11},
    {"kf12", PcKey::kF12},
};
constexpr NamedCapability kModifiedKeyCapabilities[] = {
    {"kUP", PcKey::kUp},    {"kDN", PcKey::kDown}, {"kLFT", PcKey::kLeft}, {"kRIT", PcKey::kRight},
    {"kHOM", PcKey::kHome}, {"kEND", PcKey::kEnd}, {"kPRV", PcKey::kPgUp}, {"kNXT", PcKey::kPgDn},
    {"kIC", PcKey::kIns},   {"kDC", PcKey::kDel},
};

TerminalKeys KeysOfThisType(std::string_view type_name) {
  TerminalKeys keys;
  auto add = [&](const char* capability, PcKey key, int modifiers) {
    const std::string sequence = terminfo::Format(capability);
    // Single bytes (Backspace, a DEL for Delete) are characters, read as such.
    if (sequence.size() < 2 || sequence[0] != '\x1b') return;
    keys.named.push_back({sequence, key, modifiers});
  };
  for (const NamedCapability& c : kKeyCapabilities) add(c.name, c.key, 0);
  for (const NamedCapability& c : kModifiedKeyCapabilities) {
    for (int digit = 2; digit <= 7; ++digit) {
      add((std::string(c.name) + std::to_string(digit)).c_str(), c.key, digit - 1);
    }
  }
  keys.backspace_sends_del = terminfo::String("kbs") != "\b";
  keys.delete_sends_del = terminfo::String("kdch1") == "\x7f";
  keys.shifted_function_keys_as_f13 =
      type_name.starts_with("linux") || type_name.starts_with("rxvt");
  return keys;
}

// Each string capability and the member that keeps it, as a table.
struct StringField {
  const char* capability;
  std::string TerminalType::*field;
};
constexpr StringField kStrings[] = {
    {"smcup", &TerminalType::alternate_on}, {"rmcup", &TerminalType::alternate_off},
    {"smkx", &TerminalType::keypad_on},     {"rmkx", &TerminalType::keypad_off},
    {"civis", &TerminalType::cursor_off},   {"cnorm", &TerminalType::cursor_on},
    {"sgr0", &TerminalType::plain},         {"bold", &TerminalType::bold_on},
    {"blink", &TerminalType::blink_on},     {"rev", &TerminalType::reverse_on},
    {"clear", &TerminalType::erase_all},    {"el", &TerminalType::erase_to_end},
    {"home", &TerminalType::go_home},       {"cr", &TerminalType::go_column_1},
    {"cuu1", &TerminalType::up_1},          {"cud1", &TerminalType::down_1},
    {"cub1", &TerminalType::left_1},        {"cuf1", &TerminalType::right_1},
    {"ich1", &TerminalType::insert_1},      {"bel", &TerminalType::beep},
};
constexpr StringField kFormats[] = {
    {"cup", &TerminalType::go_to},        {"hpa", &TerminalType::go_to_column},
    {"vpa", &TerminalType::go_to_row},    {"cuu", &TerminalType::up_by},
    {"cud", &TerminalType::down_by},      {"cub", &TerminalType::left_by},
    {"cuf", &TerminalType::right_by},     {"ich", &TerminalType::insert_by},
    {"rep", &TerminalType::repeat},       {"setaf", &TerminalType::foreground},
    {"setab", &TerminalType::background}, {"sgr", &TerminalType::attributes},
    {"Ss", &TerminalType::cursor_shape},
};

void ReadType(std::string_view name, TerminalType* type) {
  for (const StringField& s : kStrings) type->*s.field = terminfo::String(s.capability);
  for (const StringField& f : kFormats) {
    // A format that would read one of the numbers passed as a string is
    // taken as missing: the library would crash on it.
    const std::string format = terminfo::Format(f.capability);
    type->*f.field = terminfo::TakesNumbersOnly(format) ? format : "";
  }
  type->wraps = terminfo::Flag("am");
  type->wrap_deferred = terminfo::Flag("xenl");
  type->erases_in_colour = terminfo::Flag("bce");
  type->moves_in_attributes = terminfo::Flag("msgr");
  const int colours = terminfo::Number("colors");
  const int pairs = terminfo::Number("pairs");
  type->colours =
      colours >= 8 && pairs > 0 && !type->foreground.empty() && !type->background.empty();
  // Each of the 16 foregrounds on each of the 8 backgrounds needs a pair.
  type->bright_colours = type->colours && colours >= 16 && pairs > 16 * 8;
  if (!type->colours) type->foreground = type->background = "";
  type->keys = KeysOfThisType(name);
}

// An unknown type, and one that cannot address the cursor, alike: without
// cursor addressing the screen would come out as one long jumble.
std::string CannotDrive(std::string_view name, const std::string& why = "") {
  return "cannot drive a terminal of type \"" + std::string(name) + "\"" +
         (why.empty() ? "" : " (" + why + ")") +
         "; set TERM to the type of this terminal (for example xterm-256color).";
}

bool Finish(std::string_view name, TerminalType* type, std::string* problem) {
  ReadType(name, type);
  if (!type->go_to.empty()) return true;
  *problem = CannotDrive(name);
  return false;
}

}  // namespace

bool LoadTerminalType(int fd, TerminalType* type, std::string* problem) {
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  std::string why;
  if (!terminfo::Load(nullptr, fd, &why)) {
    *problem = CannotDrive(name, why);
    return false;
  }
  return Finish(name, type, problem);
}

bool LoadNamedTerminalType(const char* name, TerminalType* type, std::string* problem) {
  if (!terminfo::Load(name, -1, problem)) return false;
  return Finish(name, type, problem);
}

}  // namespace console
