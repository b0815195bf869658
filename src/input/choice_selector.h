// The choice selector: a marker (character 251) beside the current entry of a
// menu the caller has drawn, moved with Up and Down, entries chosen by hot key
// or Space/Enter, Esc giving character 27. The current entry survives calls:
// a menu shown again starts where the arrow keys left the marker.
#ifndef QUOXCFG_INPUT_CHOICE_SELECTOR_H_
#define QUOXCFG_INPUT_CHOICE_SELECTOR_H_

#include <cstdint>

#include "textutil/string255.h"

namespace input {

class ChoiceSelector {
 public:
  // keys: one hot key per entry from the top; entry 1 is on `row`, the
  // marker in `column` (1-79). start 0 keeps the remembered entry, any other
  // value marks that entry first. Returns the typed hot key, the current
  // entry's character (Space/Enter) or 27 (Esc). An empty key list returns 0
  // at once (a start value is still remembered). A current entry beyond the
  // list, or below 1, is first brought to the nearest entry of this list.
  char SelectChoice(textutil::String255 keys, uint8_t column, int8_t row, int8_t start);

  // The current entry, counted from 1; 1 at first.
  int16_t choice_index() const { return choice_index_; }

 private:
  int16_t choice_index_ = 1;
};

}  // namespace input

#endif  // QUOXCFG_INPUT_CHOICE_SELECTOR_H_
