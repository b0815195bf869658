// Turns the bytes a terminal sends for keys into the keys of a PC keyboard:
// characters (code page 437) and extended keys (0, then the PC's scan code).
//
// A terminal sends most keys as escape sequences, and it sends Alt with a key
// as ESC followed by that key's bytes; Esc itself is an ESC that nothing
// follows within a short delay. The decoder knows the sequences of the xterm
// family (with its modifier parameters), rxvt, screen and tmux and the Linux
// console, plus the current terminal type's own from terminfo. A key the PC
// has no code for is dropped, never taken for another. Text pasted while the
// terminal is in bracketed-paste mode arrives as the characters it holds;
// the paste markers are no keys.
#ifndef QUOXCFG_CONSOLE_KEY_DECODER_H_
#define QUOXCFG_CONSOLE_KEY_DECODER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace console {

// The keys of the PC's grey cursor block, its function keys and Tab, which
// have a scan code of their own for each shift state.
enum class PcKey : uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kCentre,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kBackTab,  // Shift-Tab
};

// Shift states, as in xterm's modifier parameter less one.
inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;
inline constexpr int kMeta = 8;  // taken as Alt

// The PC's scan code for `key` in a shift state, or 0 when the PC has none.
uint8_t ScanCodeOf(PcKey key, int modifiers);
// The scan code of Alt with a character key (Alt-A 30, Alt-1 120, ...), or 0.
uint8_t AltScanCodeOf(uint8_t character);

// What the terminal type says of its keys (from terminfo).
struct TerminalKeys {
  struct Named {
    std::string sequence;
    PcKey key;
    int modifiers;
  };
  std::vector<Named> named;         // tried before the decoder's own table
  bool backspace_sends_del = true;  // kbs is DEL (127); then ^H is Ctrl-Backspace
  bool delete_sends_del = false;    // kdch1 is DEL: 127 is the Delete key
  // The Linux console and rxvt send Shift-F3 to Shift-F10 as F13 to F20
  // (CSI 25~ ... 34~); elsewhere those are keys the PC does not have.
  bool shifted_function_keys_as_f13 = false;
};

class KeyDecoder {
 public:
  KeyDecoder() = default;
  explicit KeyDecoder(TerminalKeys keys);

  // Adds bytes read from the terminal.
  void Feed(std::string_view bytes);
  // Forgets every byte not yet decoded (type-ahead that is dropped).
  void Clear();
  bool empty() const { return buffer_.empty(); }

  enum Result {
    kKey,       // *key holds the next key
    kNeedMore,  // the bytes so far may be the start of a sequence: wait a short while for more
    kEmpty,     // nothing left
  };
  // The next key. With `timed_out` (no byte came within the escape delay)
  // whatever is waiting is decided now: a lone ESC is Esc, and an unfinished
  // sequence is dropped.
  Result Next(bool timed_out, KeyEvent* key);

 private:
  struct Parsed;
  Parsed ParseAt(size_t at, bool timed_out) const;
  Parsed ParseCharacter(size_t at, bool timed_out) const;
  Parsed ParseEscape(size_t at, bool timed_out) const;
  Parsed ParseAltEscape(size_t next, bool timed_out) const;
  Parsed ParseAltCharacter(size_t next, bool timed_out) const;
  Parsed ParseSequence(size_t at, bool timed_out) const;
  struct CsiSequence {
    int params[4] = {};
    int count = 0;
    bool private_marker = false;
    char final = 0;
    size_t end = 0;  // just past the final byte
  };
  Parsed ParseCsi(size_t at, bool timed_out) const;
  bool ReadCsi(size_t pos, CsiSequence* csi) const;
  Parsed KeyOfCsi(const CsiSequence& csi, Parsed parsed) const;
  Parsed ParseSs3(size_t at, bool timed_out) const;
  Parsed ParseNamed(size_t at, bool timed_out) const;
  Parsed ModifiedCharacter(int code, int modifiers, size_t length) const;

  TerminalKeys keys_;
  std::string buffer_;
  bool in_paste_ = false;
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_KEY_DECODER_H_
