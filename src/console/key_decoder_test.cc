#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// A key as the console hands it on: a character, or 0 and the scan code.
std::string Codes(const std::vector<KeyEvent>& keys) {
  std::string text;
  for (const KeyEvent& key : keys) {
    if (!text.empty()) text += ' ';
    text += key.kind == KeyEvent::kExtended ? "0," + std::to_string(key.code)
                                            : std::to_string(key.code);
  }
  return text;
}

// Feeds `bytes` at once, then (unless `wait_out` is false: more bytes come
// in time) lets the escape delay run out once.
std::string Decode(KeyDecoder& decoder, const std::string& bytes, bool wait_out = true) {
  decoder.Feed(bytes);
  std::vector<KeyEvent> keys;
  KeyEvent key;
  for (bool timed_out = false;;) {
    KeyDecoder::Result result = decoder.Next(timed_out, &key);
    if (result == KeyDecoder::kKey) {
      keys.push_back(key);
    } else if (result == KeyDecoder::kNeedMore && !timed_out && wait_out) {
      timed_out = true;
    } else {
      break;
    }
  }
  return Codes(keys);
}

std::string Decode(const std::string& bytes) {
  KeyDecoder decoder;
  return Decode(decoder, bytes);
}

// Each row: what a terminal sends, and the PC's codes it stands for.
struct SequenceRow {
  const char* label;
  std::string bytes;
  std::string codes;
};
const SequenceRow kSequenceRows[] = {
    // Characters.
    {"letters", "iU", "105 85"},
    {"Enter", "\r", "13"},
    {"Ctrl-J is character 10, not Enter", "\n", "10"},
    {"Backspace (DEL)", "\x7f", "8"},
    {"Ctrl-Backspace (^H where Backspace is DEL)", "\b", "127"},
    {"Tab", "\t", "9"},
    {"Ctrl-A", "\x01", "1"},
    {"Ctrl-@ has a scan code", std::string(1, '\0'), "0,3"},
    {"UTF-8 becomes code page 437", "\xc3\xa9\xe2\x94\x80", "130 196"},
    {"no code page 437 form",
     "\xe2\x82\xac"
     "a",
     "97"},
    // xterm, normal and application cursor mode.
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "0,72 0,80 0,77 0,75"},
    {"arrows, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", "0,72 0,80 0,77 0,75"},
    {"Home End", "\x1b[H\x1b[F\x1bOH\x1bOF", "0,71 0,79 0,71 0,79"},
    {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "0,82 0,83 0,73 0,81"},
    {"the keypad's centre", "\x1b[E\x1bOE", "0,76 0,76"},
    {"F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", "0,59 0,60 0,61 0,62"},
    {"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     "0,63 0,64 0,65 0,66 0,67 0,68 0,133 0,134"},
    {"Shift-Tab", "\x1b[Z", "0,15"},
    // xterm modifiers.
    {"Shift with a grey key is the plain key", "\x1b[1;2A\x1b[1;2H\x1b[3;2~", "0,72 0,71 0,83"},
    {"Ctrl with the grey keys",
     "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~",
     "0,115 0,116 0,117 0,118 0,119 0,132 0,141 0,145 0,146 0,147"},
    {"Alt with the grey keys", "\x1b[1;3A\x1b[1;3D\x1b[3;3~\x1b[1;9H", "0,152 0,155 0,163 0,151"},
    {"Shift-F1, Shift-F10, Shift-F12", "\x1b[1;2P\x1b[21;2~\x1b[24;2~", "0,84 0,93 0,136"},
    {"Ctrl-F1, Ctrl-F11", "\x1b[1;5P\x1b[23;5~", "0,94 0,137"},
    {"Alt-F1, Alt-F10, Alt-F12", "\x1b[1;3P\x1b[21;3~\x1b[24;3~", "0,104 0,113 0,140"},
    {"Ctrl-Shift is Ctrl", "\x1b[1;6D", "0,115"},
    {"Ctrl-Alt has no PC code",
     "\x1b[1;7A"
     "x",
     "120"},
    // rxvt.
    {"rxvt Shift and Ctrl arrows", "\x1b[a\x1bOd", "0,72 0,115"},
    {"rxvt Home End", "\x1b[7~\x1b[8~", "0,71 0,79"},
    {"rxvt Ctrl-Home, Shift-Del", "\x1b[7^\x1b[3$", "0,119 0,83"},
    {"rxvt F1, Ctrl-F2, Shift-F12", "\x1b[11~\x1b[12^\x1b[24$", "0,59 0,95 0,136"},
    {"rxvt Alt-F2: Esc and the key's sequence", "\x1b\x1b[12~", "0,105"},
    {"Alt with an application-mode arrow", "\x1b\x1bOA", "0,152"},
    // The Linux console.
    {"Linux F1-F5", "\x1b[[A\x1b[[B\x1b[[E", "0,59 0,60 0,63"},
    {"Linux Home End", "\x1b[1~\x1b[4~", "0,71 0,79"},
    {"the centre key on the Linux console", "\x1b[G", "0,76"},
    // Alt with a character, sent as an ESC prefix.
    {"Alt-I, Alt-D, Alt-Q, Alt-P, Alt-A, Alt-L, Alt-Z, Alt-M",
     "\x1bi\x1b"
     "d\x1bq\x1bp\x1b"
     "a\x1bl\x1bz\x1bm",
     "0,23 0,32 0,16 0,25 0,30 0,38 0,44 0,50"},
    {"Alt with a capital letter", "\x1bI", "0,23"},
    {"Alt-1, Alt-0, Alt--, Alt-=",
     "\x1b"
     "1\x1b"
     "0\x1b-\x1b=",
     "0,120 0,129 0,130 0,131"},
    {"Alt-! is Alt-1", "\x1b!", "0,120"},
    {"Alt-Backspace, Alt-Enter", "\x1b\x7f\x1b\r", "0,14 0,28"},
    {"Alt with a control character has no code",
     "\x1b\x01"
     "b",
     "98"},
    {"Alt with a letter beyond ASCII has no code",
     "\x1b\xc3\xa9"
     "b",
     "98"},
    // A character with modifiers in one sequence (xterm's modifyOtherKeys,
    // the CSI u form): Alt without an ESC prefix.
    {"Alt-I, Alt-D as modifyOtherKeys", "\x1b[27;3;105~\x1b[27;3;100~", "0,23 0,32"},
    {"Alt-Q, Ctrl-A, plain x as CSI u", "\x1b[113;3u\x1b[97;5u\x1b[120u", "0,16 1 120"},
    {"Ctrl-Enter is character 10", "\x1b[27;5;13~\x1b[13;5u", "10 10"},
    {"Ctrl-Alt-X has no code",
     "\x1b[120;7u"
     "a",
     "97"},
    // Esc.
    {"a lone Esc", "\x1b", "27"},
    {"two Escs", "\x1b\x1b", "27 27"},
    {"Esc [ alone is Alt-[", "\x1b[", "0,26"},
    {"Esc O alone is Alt-O", "\x1bO", "0,24"},
    // Reports and sequences that are no PC key.
    {"focus reports",
     "\x1b[I\x1b[O"
     "a",
     "97"},
    {"an unknown sequence",
     "\x1b[99~\x1b[?1;2c"
     "a",
     "97"},
    {"F13 is no PC key here",
     "\x1b[25~"
     "a",
     "97"},
    {"keypad digits in application mode", "\x1bOp\x1bOy\x1bOk\x1bOM", "48 57 43 13"},
};

TEST(KeyDecoderTest, TerminalSequencesBecomeThePcsCodes) {
  for (const SequenceRow& row : kSequenceRows) EXPECT_EQ(Decode(row.bytes), row.codes) << row.label;
}

TEST(KeyDecoderTest, PastedTextArrivesAsTheCharactersItHolds) {
  EXPECT_EQ(Decode("\x1b[200~C:\\\x1b[A\x1b[201~x"), "67 58 92 27 91 65 120");
  EXPECT_EQ(Decode("\x1b[201~a"), "97");  // a closing marker alone is no key
  // The markers may come in pieces.
  KeyDecoder decoder;
  EXPECT_EQ(Decode(decoder, "\x1b[20", false), "");
  EXPECT_EQ(Decode(decoder, "0~ab\x1b[2", false), "97 98");
  EXPECT_EQ(Decode(decoder, "01~c", false), "99");
}

TEST(KeyDecoderTest, ASequenceThatComesInPiecesIsWaitedFor) {
  KeyDecoder decoder;
  KeyEvent key;
  decoder.Feed("\x1b[1;5");
  EXPECT_EQ(decoder.Next(false, &key), KeyDecoder::kNeedMore);
  decoder.Feed("D");
  ASSERT_EQ(decoder.Next(false, &key), KeyDecoder::kKey);
  EXPECT_EQ(Codes({key}), "0,115");

  // An ESC with nothing after it: more may come, until the delay runs out.
  decoder.Feed("\x1b");
  EXPECT_EQ(decoder.Next(false, &key), KeyDecoder::kNeedMore);
  ASSERT_EQ(decoder.Next(true, &key), KeyDecoder::kKey);
  EXPECT_EQ(Codes({key}), "27");
  // Then a letter typed slowly is that letter.
  decoder.Feed("i");
  ASSERT_EQ(decoder.Next(false, &key), KeyDecoder::kKey);
  EXPECT_EQ(Codes({key}), "105");
  EXPECT_EQ(decoder.Next(false, &key), KeyDecoder::kEmpty);

  // A character split across two reads.
  decoder.Feed("\xc3");
  EXPECT_EQ(decoder.Next(false, &key), KeyDecoder::kNeedMore);
  decoder.Feed("\xa9");
  ASSERT_EQ(decoder.Next(false, &key), KeyDecoder::kKey);
  EXPECT_EQ(Codes({key}), "130");
}

TEST(KeyDecoderTest, TheTerminalTypesOwnKeysComeFirst) {
  TerminalKeys keys;
  keys.named = {{"\x1b[11~", PcKey::kF1, 0}, {"\x1bOt", PcKey::kF5, 0}};
  keys.backspace_sends_del = false;  // Backspace sends ^H: DEL is then Ctrl-Backspace
  keys.shifted_function_keys_as_f13 = true;
  KeyDecoder decoder(keys);
  EXPECT_EQ(Decode(decoder, "\x1bOt\x1b[11~\b\x7f\x1b[25~\x1b[34~"), "0,63 0,59 8 127 0,86 0,93");

  TerminalKeys delete_keys;
  delete_keys.delete_sends_del = true;
  KeyDecoder delete_decoder(delete_keys);
  EXPECT_EQ(Decode(delete_decoder, "\x7f"), "0,83");
}

TEST(KeyDecoderTest, ClearDropsTypeAhead) {
  KeyDecoder decoder;
  decoder.Feed("abc\x1b[200~xyz");
  decoder.Clear();
  EXPECT_EQ(Decode(decoder, "\x1b[A"), "0,72");
}

}  // namespace
}  // namespace console
