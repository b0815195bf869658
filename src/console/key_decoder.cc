#include "console/key_decoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "textutil/cp437.h"
#include "textutil/text_helpers.h"

namespace console {

namespace {

constexpr char kEsc = 0x1B;
constexpr uint8_t kDel = 0x7F;

// Scan codes of the grey keys and function keys: plain (Shift gives the same
// for the grey keys), Shift, Ctrl, Alt. 0: the PC has no such key.
struct ScanRow {
  uint8_t plain, shift, ctrl, alt;
};
constexpr ScanRow kScanCodes[] = {
    {72, 72, 141, 152},    // Up
    {80, 80, 145, 160},    // Down
    {75, 75, 115, 155},    // Left
    {77, 77, 116, 157},    // Right
    {71, 71, 119, 151},    // Home
    {79, 79, 117, 159},    // End
    {73, 73, 132, 153},    // PgUp
    {81, 81, 118, 161},    // PgDn
    {82, 82, 146, 162},    // Ins
    {83, 83, 147, 163},    // Del
    {76, 76, 143, 0},      // the centre key of the keypad (5)
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {15, 15, 148, 165},    // Shift-Tab; Ctrl-Tab, Alt-Tab
};

// Alt with a character key: the scan code of the key's place on the US
// keyboard, whatever the Shift state (Alt-! is Alt-1).
struct AltRow {
  char character;
  uint8_t scan;
};
constexpr AltRow kAltScanCodes[] = {
    {'q', 16},  {'w', 17},  {'e', 18},  {'r', 19},  {'t', 20},  {'y', 21},  {'u', 22},  {'i', 23},
    {'o', 24},  {'p', 25},  {'[', 26},  {']', 27},  {'a', 30},  {'s', 31},  {'d', 32},  {'f', 33},
    {'g', 34},  {'h', 35},  {'j', 36},  {'k', 37},  {'l', 38},  {';', 39},  {'\'', 40}, {'`', 41},
    {'\\', 43}, {'z', 44},  {'x', 45},  {'c', 46},  {'v', 47},  {'b', 48},  {'n', 49},  {'m', 50},
    {',', 51},  {'.', 52},  {'/', 53},  {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123}, {'5', 124},
    {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131},
};
constexpr char kShifted[] = "!@#$%^&*()_+{}:\"~|<>?";
constexpr char kUnshifted[] = "1234567890-=[];'`\\,./";

// CSI n ~ (the VT220 editing keys and the function keys).
struct TildeRow {
  int number;
  PcKey key;
};
constexpr TildeRow kTildeKeys[] = {
    {1, PcKey::kHome}, {2, PcKey::kIns},  {3, PcKey::kDel},  {4, PcKey::kEnd},  {5, PcKey::kPgUp},
    {6, PcKey::kPgDn}, {7, PcKey::kHome}, {8, PcKey::kEnd},  {11, PcKey::kF1},  {12, PcKey::kF2},
    {13, PcKey::kF3},  {14, PcKey::kF4},  {15, PcKey::kF5},  {17, PcKey::kF6},  {18, PcKey::kF7},
    {19, PcKey::kF8},  {20, PcKey::kF9},  {21, PcKey::kF10}, {23, PcKey::kF11}, {24, PcKey::kF12},
};
// CSI 25~ ... 34~: F13 to F20, which the Linux console and rxvt send for
// Shift-F3 to Shift-F10.
constexpr TildeRow kF13Keys[] = {
    {25, PcKey::kF3}, {26, PcKey::kF4}, {28, PcKey::kF5}, {29, PcKey::kF6},
    {31, PcKey::kF7}, {32, PcKey::kF8}, {33, PcKey::kF9}, {34, PcKey::kF10},
};

// The final letter of CSI and SS3 key sequences.
struct LetterRow {
  char letter;
  PcKey key;
};
constexpr LetterRow kLetterKeys[] = {
    {'A', PcKey::kUp},      {'B', PcKey::kDown}, {'C', PcKey::kRight},  {'D', PcKey::kLeft},
    {'H', PcKey::kHome},    {'F', PcKey::kEnd},  {'E', PcKey::kCentre}, {'G', PcKey::kCentre},
    {'P', PcKey::kF1},      {'Q', PcKey::kF2},   {'R', PcKey::kF3},     {'S', PcKey::kF4},
    {'Z', PcKey::kBackTab},
};

bool FindLetter(char letter, PcKey* key) {
  for (const LetterRow& row : kLetterKeys) {
    if (row.letter == letter) {
      *key = row.key;
      return true;
    }
  }
  return false;
}

bool FindTilde(int number, bool f13_is_shifted, PcKey* key, int* modifiers) {
  for (const TildeRow& row : kTildeKeys) {
    if (row.number == number) {
      *key = row.key;
      return true;
    }
  }
  if (!f13_is_shifted) return false;
  for (const TildeRow& row : kF13Keys) {
    if (row.number == number) {
      *key = row.key;
      *modifiers |= kShift;
      return true;
    }
  }
  return false;
}

// The keypad in application mode: SS3 and a letter for each key that stands
// for a character.
char KeypadCharacter(char final) {
  static constexpr char kFinals[] = "jklmnopqrstuvwxyX";
  static constexpr char kCharacters[] = "*+,-./0123456789=";
  const char* at = std::strchr(kFinals, final);
  return at == nullptr || final == '\0' ? '\0' : kCharacters[at - kFinals];
}

// Alt with a key that types a character: Backspace, Enter, Tab and Esc have
// codes of their own, the rest that of their place on the keyboard.
uint8_t AltScanCodeOfKey(uint8_t character) {
  switch (character) {
    case 27:
      return 1;
    case 8:
    case 127:
      return 14;
    case 13:
      return 28;
    case 9:
      return 165;
    default:
      return AltScanCodeOf(character);
  }
}

KeyEvent Extended(uint8_t scan) { return {KeyEvent::kExtended, scan}; }
KeyEvent Character(uint8_t code) { return {KeyEvent::kChar, code}; }

}  // namespace

uint8_t ScanCodeOf(PcKey key, int modifiers) {
  const ScanRow& row = kScanCodes[static_cast<int>(key)];
  const bool alt = modifiers & (kAlt | kMeta);
  const bool ctrl = modifiers & kCtrl;
  if (alt && ctrl) return 0;  // Ctrl-Alt with these keys gives the PC nothing
  if (alt) return row.alt;
  if (ctrl) return row.ctrl;
  if (key == PcKey::kBackTab) return row.plain;
  return (modifiers & kShift) ? row.shift : row.plain;
}

uint8_t AltScanCodeOf(uint8_t character) {
  char c = static_cast<char>(character);
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (const char* shifted = std::strchr(kShifted, c); shifted != nullptr && c != '\0') {
    c = kUnshifted[shifted - kShifted];
  }
  for (const AltRow& row : kAltScanCodes) {
    if (row.character == c) return row.scan;
  }
  return 0;
}

// How far one key's bytes go, and what they mean.
struct KeyDecoder::Parsed {
  enum Kind {
    kIncomplete,  // more bytes are needed to tell
    kKey,         // `key`
    kPcKey,       // `pc_key` with `modifiers`
    kNothing,     // bytes that are no key of the PC's: dropped
    kPasteStart,
    kPasteEnd,
  };
  Kind kind = kNothing;
  size_t length = 0;
  KeyEvent key{};
  PcKey pc_key = PcKey::kUp;
  int modifiers = 0;
};

// The terminal's own sequences longest first, so that one that begins
// another is not taken for it.
KeyDecoder::KeyDecoder(TerminalKeys keys) : keys_(std::move(keys)) {
  std::stable_sort(keys_.named.begin(), keys_.named.end(),
                   [](const TerminalKeys::Named& a, const TerminalKeys::Named& b) {
                     return a.sequence.size() > b.sequence.size();
                   });
}

void KeyDecoder::Feed(std::string_view bytes) { buffer_.append(bytes); }

void KeyDecoder::Clear() {
  buffer_.clear();
  in_paste_ = false;
}

KeyDecoder::Result KeyDecoder::Next(bool timed_out, KeyEvent* key) {
  while (!buffer_.empty()) {
    Parsed parsed = ParseAt(0, timed_out);
    if (parsed.kind == Parsed::kIncomplete) return kNeedMore;
    buffer_.erase(0, parsed.length);
    switch (parsed.kind) {
      case Parsed::kKey:
        *key = parsed.key;
        return kKey;
      case Parsed::kPcKey:
        if (uint8_t scan = ScanCodeOf(parsed.pc_key, parsed.modifiers)) {
          *key = Extended(scan);
          return kKey;
        }
        break;
      case Parsed::kPasteStart:
        in_paste_ = true;
        break;
      case Parsed::kPasteEnd:
        in_paste_ = false;
        break;
      case Parsed::kIncomplete:
      case Parsed::kNothing:
        break;
    }
  }
  return kEmpty;
}

KeyDecoder::Parsed KeyDecoder::ParseAt(size_t at, bool timed_out) const {
  if (in_paste_) {
    // Pasted text is characters, ESC included, up to the closing marker.
    static constexpr std::string_view kPasteEndMarker = "\x1b[201~";
    std::string_view rest = std::string_view(buffer_).substr(at);
    if (rest.starts_with(kPasteEndMarker)) return {Parsed::kPasteEnd, kPasteEndMarker.size()};
    if (!timed_out && kPasteEndMarker.starts_with(rest)) return {Parsed::kIncomplete};
    return ParseCharacter(at, timed_out);
  }
  if (buffer_[at] == kEsc) return ParseEscape(at, timed_out);
  return ParseCharacter(at, timed_out);
}

// A character key reported with its modifiers. Alt gives the key's scan
// code, Ctrl a letter's control character; Shift is in the character already.
KeyDecoder::Parsed KeyDecoder::ModifiedCharacter(int code, int modifiers, size_t length) const {
  Parsed parsed{Parsed::kNothing, length};
  if (code <= 0 || code > 0x10FFFF) return parsed;
  const bool alt = modifiers & (kAlt | kMeta);
  const bool ctrl = modifiers & kCtrl;
  if (code < 0x80 && alt && !ctrl) {
    if (code == ' ') return {Parsed::kKey, length, Character(' ')};
    if (uint8_t scan = AltScanCodeOfKey(static_cast<uint8_t>(code)))
      return {Parsed::kKey, length, Extended(scan)};
    return parsed;
  }
  if (alt) return parsed;  // Ctrl-Alt with a character: nothing on the PC
  if (ctrl) {
    if (code == '@' || code == ' ' || code == '2') return {Parsed::kKey, length, Extended(3)};
    if (code == 13) return {Parsed::kKey, length, Character(10)};  // Ctrl-Enter
    if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) {
      return {Parsed::kKey, length, Character(static_cast<uint8_t>(code & 0x1F))};
    }
    if (code >= '[' && code <= '_')
      return {Parsed::kKey, length, Character(static_cast<uint8_t>(code & 0x1F))};
    if (code == 8 || code == 127) return {Parsed::kKey, length, Character(127)};  // Ctrl-Backspace
    if (code == 9) return {Parsed::kKey, length, Extended(148)};                  // Ctrl-Tab
    return parsed;
  }
  if (code == 9 && (modifiers & kShift)) return {Parsed::kKey, length, Extended(15)};
  int byte = code < 0x80 ? code : textutil::Cp437FromUnicode(static_cast<char32_t>(code));
  if (byte <= 0) return parsed;
  return {Parsed::kKey, length, Character(static_cast<uint8_t>(byte))};
}

// One character: UTF-8 turned into code page 437; the terminal's Backspace
// and Delete turned into the PC's.
KeyDecoder::Parsed KeyDecoder::ParseCharacter(size_t at, bool timed_out) const {
  const uint8_t lead = static_cast<uint8_t>(buffer_[at]);
  if (lead < 0x80) {
    Parsed parsed{Parsed::kKey, 1};
    if (lead == 0) {
      parsed.key = Extended(3);  // Ctrl-@ (Ctrl-2): the PC gives it a scan code
    } else if (lead == kDel) {
      parsed.key =
          keys_.delete_sends_del ? Extended(83) : Character(keys_.backspace_sends_del ? 8 : kDel);
    } else if (lead == 8) {
      parsed.key =
          Character(keys_.backspace_sends_del ? kDel : 8);  // Ctrl-Backspace is 127 on the PC
    } else {
      parsed.key = Character(lead);
    }
    return parsed;
  }
  const size_t length = static_cast<size_t>(textutil::Utf8Length(lead));
  if (length == 0) return {Parsed::kNothing, 1};
  if (buffer_.size() - at < length)
    return timed_out ? Parsed{Parsed::kNothing, buffer_.size() - at} : Parsed{Parsed::kIncomplete};
  size_t pos = at;
  long code_point = textutil::DecodeUtf8(buffer_, &pos);
  if (code_point < 0) return {Parsed::kNothing, 1};
  int byte = textutil::Cp437FromUnicode(static_cast<char32_t>(code_point));
  if (byte <= 0) return {Parsed::kNothing, pos - at};  // no code page 437 form
  return {Parsed::kKey, pos - at, Character(static_cast<uint8_t>(byte))};
}

// ESC: Esc itself when nothing follows in time, a key's sequence, or Alt
// with the key whose bytes follow.
KeyDecoder::Parsed KeyDecoder::ParseEscape(size_t at, bool timed_out) const {
  if (buffer_.size() - at == 1) {
    return timed_out ? Parsed{Parsed::kKey, 1, Character(27)} : Parsed{Parsed::kIncomplete};
  }
  Parsed sequence = ParseSequence(at, timed_out);
  if (sequence.kind != Parsed::kNothing || sequence.length > 0) return sequence;
  // Alt with the key that follows: ESC and its bytes (rxvt sends Alt-F2 as
  // ESC ESC [ 1 2 ~).
  if (buffer_[at + 1] == kEsc) return ParseAltEscape(at + 1, timed_out);
  return ParseAltCharacter(at + 1, timed_out);
}

// ESC and then the ESC at `next`: Alt with the key whose sequence that one
// starts.
KeyDecoder::Parsed KeyDecoder::ParseAltEscape(size_t next, bool timed_out) const {
  if (buffer_.size() - next == 1) {
    // ESC ESC and nothing more: two Escs, typed quickly.
    return timed_out ? Parsed{Parsed::kKey, 1, Character(27)} : Parsed{Parsed::kIncomplete};
  }
  Parsed inner = ParseSequence(next, timed_out);
  if (inner.kind == Parsed::kIncomplete) return inner;
  if (inner.kind == Parsed::kPcKey) {
    inner.modifiers |= kAlt;
    inner.length += 1;
    return inner;
  }
  if (inner.length > 0) return {Parsed::kNothing, inner.length + 1};
  return {Parsed::kKey, 1, Character(27)};
}

// ESC and then the character at `next`: Alt with that key, where the PC has
// a code for it.
KeyDecoder::Parsed KeyDecoder::ParseAltCharacter(size_t next, bool timed_out) const {
  Parsed character = ParseCharacter(next, timed_out);
  if (character.kind != Parsed::kKey) {
    if (character.kind == Parsed::kIncomplete) return character;
    return {Parsed::kNothing, 1 + character.length};
  }
  character.length += 1;
  const KeyEvent typed = character.key;
  if (typed.kind == KeyEvent::kExtended) return {Parsed::kNothing, character.length};
  if (typed.code == ' ') return character;  // Alt-Space gives the PC a blank
  // The terminal's Backspace arrives here already turned into the PC's.
  const uint8_t key = typed.code == kDel ? 8 : typed.code;
  if (uint8_t scan = AltScanCodeOfKey(key)) {
    character.key = Extended(scan);
    return character;
  }
  return {Parsed::kNothing, character.length};
}

// A key's escape sequence starting at the ESC at `at`: the terminal type's
// own first, then the common forms. kNothing with length 0 when the bytes
// after the ESC begin no sequence.
KeyDecoder::Parsed KeyDecoder::ParseSequence(size_t at, bool timed_out) const {
  Parsed named = ParseNamed(at, timed_out);
  if (named.kind != Parsed::kNothing) return named;
  switch (buffer_[at + 1]) {
    case '[':
      return ParseCsi(at, timed_out);
    case 'O':
      return ParseSs3(at, timed_out);
    default:
      return {Parsed::kNothing, 0};
  }
}

KeyDecoder::Parsed KeyDecoder::ParseNamed(size_t at, bool timed_out) const {
  std::string_view rest = std::string_view(buffer_).substr(at);
  bool partial = false;
  for (const TerminalKeys::Named& named : keys_.named) {
    if (rest.starts_with(named.sequence)) {
      Parsed parsed{Parsed::kPcKey, named.sequence.size()};
      parsed.pc_key = named.key;
      parsed.modifiers = named.modifiers;
      return parsed;
    }
    partial |= std::string_view(named.sequence).starts_with(rest);
  }
  // A sequence of the terminal's own that has not all arrived yet.
  if (partial && !timed_out) return {Parsed::kIncomplete};
  return {Parsed::kNothing, 0};
}

// CSI: ESC [, parameters, and a final byte. xterm adds a modifier parameter
// (ESC [ 1 ; 5 D is Ctrl-Left); rxvt marks Shift and Ctrl with the final
// bytes $ and ^ (ESC [ 3 $ is Shift-Delete); the Linux console sends F1 to F5
// as ESC [ [ A to E.
KeyDecoder::Parsed KeyDecoder::ParseCsi(size_t at, bool timed_out) const {
  const size_t size = buffer_.size();
  const size_t pos = at + 2;
  if (pos == size) {
    // ESC [ and nothing more: Alt-[.
    return timed_out ? Parsed{Parsed::kKey, 2, Extended(26)} : Parsed{Parsed::kIncomplete};
  }
  if (buffer_[pos] == '[') {
    if (pos + 1 == size)
      return timed_out ? Parsed{Parsed::kNothing, 3} : Parsed{Parsed::kIncomplete};
    const char letter = buffer_[pos + 1];
    Parsed parsed{Parsed::kNothing, 4};
    if (letter >= 'A' && letter <= 'E') {
      parsed.kind = Parsed::kPcKey;
      parsed.pc_key = static_cast<PcKey>(static_cast<int>(PcKey::kF1) + (letter - 'A'));
    }
    return parsed;
  }
  CsiSequence csi;
  if (!ReadCsi(pos, &csi)) {
    return timed_out ? Parsed{Parsed::kNothing, size - at} : Parsed{Parsed::kIncomplete};
  }
  Parsed parsed{Parsed::kNothing, csi.end - at};
  if (csi.private_marker || csi.final < 0x24 || csi.final > 0x7E) return parsed;
  return KeyOfCsi(csi, parsed);
}

// The parameters (up to four numbers), the private marker and the final byte
// of a CSI sequence whose parameters begin at `pos`. False when the sequence
// has not all arrived.
bool KeyDecoder::ReadCsi(size_t pos, CsiSequence* csi) const {
  const size_t size = buffer_.size();
  for (; pos < size; ++pos) {
    const char c = buffer_[pos];
    if (c >= '0' && c <= '9') {
      if (csi->count == 0) csi->count = 1;
      int& value = csi->params[csi->count - 1];
      if (value < 10000) value = value * 10 + (c - '0');
    } else if (c == ';' || c == ':') {
      if (csi->count == 0) csi->count = 1;
      if (csi->count < static_cast<int>(std::size(csi->params))) ++csi->count;
    } else if (c >= 0x3C && c <= 0x3F) {
      csi->private_marker = true;
    } else {
      break;
    }
  }
  // Intermediate bytes, up to the final one; rxvt's $ ends its sequences.
  while (pos < size && buffer_[pos] >= 0x20 && buffer_[pos] <= 0x2F && buffer_[pos] != '$') ++pos;
  if (pos == size) return false;
  csi->final = buffer_[pos];
  csi->end = pos + 1;
  return true;
}

// What a whole CSI sequence stands for; `parsed` holds its length.
KeyDecoder::Parsed KeyDecoder::KeyOfCsi(const CsiSequence& csi, Parsed parsed) const {
  const int* params = csi.params;
  const char final = csi.final;
  parsed.modifiers = csi.count >= 2 && params[1] > 1 ? params[1] - 1 : 0;
  // A character with modifiers, as xterm's modifyOtherKeys (CSI 27 ; m ; c ~)
  // and the CSI u form send it: Alt without an ESC in front.
  if (final == '~' && params[0] == 27 && csi.count == 3) {
    return ModifiedCharacter(params[2], parsed.modifiers, parsed.length);
  }
  if (final == 'u' && csi.count >= 1)
    return ModifiedCharacter(params[0], parsed.modifiers, parsed.length);
  if (final == '~' && params[0] == 200) return {Parsed::kPasteStart, parsed.length};
  if (final == '~' && params[0] == 201) return parsed;  // a closing marker without its opening
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (final == '$') parsed.modifiers |= kShift;
    if (final == '^') parsed.modifiers |= kCtrl;
    if (final == '@') parsed.modifiers |= kCtrl | kShift;
    if (FindTilde(params[0], keys_.shifted_function_keys_as_f13, &parsed.pc_key,
                  &parsed.modifiers)) {
      parsed.kind = Parsed::kPcKey;
    }
    return parsed;
  }
  if (final >= 'a' && final <= 'd') {  // rxvt: Shift with an arrow
    parsed.kind = Parsed::kPcKey;
    FindLetter(textutil::UpperChar(final), &parsed.pc_key);
    parsed.modifiers |= kShift;
    return parsed;
  }
  if ((csi.count == 0 || params[0] <= 1) && FindLetter(final, &parsed.pc_key)) {
    parsed.kind = Parsed::kPcKey;
  }
  return parsed;
}

// SS3: ESC O and a letter: the cursor keys in application mode, F1 to F4,
// and the keypad in application mode. Some terminals put a modifier digit
// between (ESC O 5 P).
KeyDecoder::Parsed KeyDecoder::ParseSs3(size_t at, bool timed_out) const {
  const size_t size = buffer_.size();
  size_t pos = at + 2;
  if (pos == size) {
    // ESC O and nothing more: Alt-O.
    return timed_out ? Parsed{Parsed::kKey, 2, Extended(24)} : Parsed{Parsed::kIncomplete};
  }
  int modifiers = 0;
  if (buffer_[pos] >= '1' && buffer_[pos] <= '9') {
    modifiers = buffer_[pos] - '1';
    if (++pos == size)
      return timed_out ? Parsed{Parsed::kNothing, pos - at} : Parsed{Parsed::kIncomplete};
  }
  const char final = buffer_[pos];
  Parsed parsed{Parsed::kNothing, pos + 1 - at};
  parsed.modifiers = modifiers;
  if (final == 'M') return {Parsed::kKey, parsed.length, Character(13)};  // the keypad's Enter
  if (char c = KeypadCharacter(final))
    return {Parsed::kKey, parsed.length, Character(static_cast<uint8_t>(c))};
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with an arrow
    parsed.kind = Parsed::kPcKey;
    FindLetter(textutil::UpperChar(final), &parsed.pc_key);
    parsed.modifiers |= kCtrl;
    return parsed;
  }
  if (FindLetter(final, &parsed.pc_key)) parsed.kind = Parsed::kPcKey;
  return parsed;
}

}  // namespace console
