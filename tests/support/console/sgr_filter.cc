#include "console/sgr_filter.h"

#include <charconv>

namespace console {
namespace {

using State = SgrFilter::State;

constexpr int kUnknown = -1000;
constexpr int kDefaultColour = -1;
constexpr size_t kMaxParameters = 32;
constexpr char kEscape = '\x1b';

// The final bytes of control sequences that move the cursor, erase, scroll,
// set modes or report, none of which touches the attributes. ("u" restores
// the cursor, attributes and all, and is not among them.)
constexpr std::string_view kHarmlessFinals = "@ABCDEFGHIJKLMPSTXZ`abcdefghlnqrst";

// Parameters that set or clear one attribute each (22 clears two).
struct FlagParameter {
  int parameter;
  SgrFilter::Field field;
  int value;
};
constexpr FlagParameter kFlagParameters[] = {
    {1, SgrFilter::kBold, 1},        {2, SgrFilter::kFaint, 1},      {3, SgrFilter::kItalic, 1},
    {4, SgrFilter::kUnderline, 1},   {5, SgrFilter::kBlink, 1},      {7, SgrFilter::kReverse, 1},
    {8, SgrFilter::kInvisible, 1},   {9, SgrFilter::kCrossedOut, 1}, {22, SgrFilter::kBold, 0},
    {22, SgrFilter::kFaint, 0},      {23, SgrFilter::kItalic, 0},    {24, SgrFilter::kUnderline, 0},
    {25, SgrFilter::kBlink, 0},      {27, SgrFilter::kReverse, 0},   {28, SgrFilter::kInvisible, 0},
    {29, SgrFilter::kCrossedOut, 0},
};

// SGR 0: the default rendition. The font is a separate choice (10 is the
// primary one), which a reset need not make.
void ResetRendition(State* s) {
  for (int field = 0; field < SgrFilter::kFieldCount; ++field) {
    if (field != SgrFilter::kFont) (*s)[field] = 0;
  }
  (*s)[SgrFilter::kForeground] = kDefaultColour;
  (*s)[SgrFilter::kBackground] = kDefaultColour;
}

bool ApplyFlag(int parameter, State* s) {
  bool found = false;
  for (const FlagParameter& flag : kFlagParameters) {
    if (flag.parameter != parameter) continue;
    (*s)[flag.field] = flag.value;
    found = true;
  }
  return found;
}

// A colour of the 8 (30-37, 40-47), the bright 8 (90-97, 100-107) or the
// default (39, 49).
bool ApplyBasicColour(int parameter, State* s) {
  auto in = [&](int low) { return parameter >= low && parameter <= low + 7; };
  if (in(30) || in(90)) {
    (*s)[SgrFilter::kForeground] = parameter % 10 + (parameter >= 90 ? 8 : 0);
  } else if (in(40) || in(100)) {
    (*s)[SgrFilter::kBackground] = parameter % 10 + (parameter >= 100 ? 8 : 0);
  } else if (parameter == 39 || parameter == 49) {
    (*s)[parameter == 39 ? SgrFilter::kForeground : SgrFilter::kBackground] = kDefaultColour;
  } else {
    return false;
  }
  return true;
}

// The parameters in turn; false when one of them is not understood.
bool ApplyParameters(const int* p, size_t count, State* s) {
  for (size_t i = 0; i < count; ++i) {
    if (p[i] == 0) {
      ResetRendition(s);
    } else if (p[i] == 10) {
      (*s)[SgrFilter::kFont] = 0;
    } else if (p[i] == 38 || p[i] == 48) {
      // 38;5;N and 48;5;N: colour N of 256.
      if (i + 2 >= count || p[i + 1] != 5 || p[i + 2] > 255) return false;
      (*s)[p[i] == 38 ? SgrFilter::kForeground : SgrFilter::kBackground] = p[i + 2];
      i += 2;
    } else if (!ApplyFlag(p[i], s) && !ApplyBasicColour(p[i], s)) {
      return false;
    }
  }
  return true;
}

// "1;32" as numbers, an empty one as 0; false for anything but digits and
// semicolons (a private marker, sub-parameters) or too many of them.
bool ParseParameters(std::string_view text, int* out, size_t* count) {
  *count = 0;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    std::string_view item = text.substr(start, end == std::string_view::npos ? end : end - start);
    int value = 0;
    if (!item.empty()) {
      auto [next, error] = std::from_chars(item.data(), item.data() + item.size(), value);
      if (error != std::errc() || next != item.data() + item.size()) return false;
    }
    if (*count == kMaxParameters) return false;
    out[(*count)++] = value;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Whether a mode sequence leaves the alternate screen with the cursor (and
// so the attributes) restored: modes 1048 and 1049 reset.
bool RestoresCursor(std::string_view parameters, char final_byte) {
  if (final_byte != 'l') return false;
  return parameters.find("1048") != std::string_view::npos ||
         parameters.find("1049") != std::string_view::npos;
}

bool IsHarmless(std::string_view parameters, std::string_view intermediates, char final_byte) {
  if (intermediates == " " && final_byte == 'q') return true;  // the cursor's shape
  if (!intermediates.empty()) return false;
  return kHarmlessFinals.find(final_byte) != std::string_view::npos &&
         !RestoresCursor(parameters, final_byte);
}

bool IsIn(char c, char low, char high) { return c >= low && c <= high; }

}  // namespace

void SgrFilter::Forget() { state_.fill(kUnknown); }

std::string SgrFilter::Filter(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    size_t escape = bytes.find(kEscape, at);
    if (escape == std::string_view::npos) escape = bytes.size();
    out.append(bytes.substr(at, escape - at));
    at = escape < bytes.size() ? CopyEscape(bytes, escape, &out) : escape;
  }
  return out;
}

// An escape sequence other than a control sequence: character set choices,
// the keypad's modes, saving the cursor and the index moves leave the
// attributes alone; anything else may not.
size_t SgrFilter::CopyEscape(std::string_view bytes, size_t at, std::string* out) {
  if (at + 1 >= bytes.size()) {
    out->push_back(kEscape);
    Forget();
    return bytes.size();
  }
  const char kind = bytes[at + 1];
  if (kind == '[') return CopyControlSequence(bytes, at, out);
  size_t length = 2;
  if (std::string_view("()*+-./").find(kind) != std::string_view::npos) {
    length = 3;
  } else if (std::string_view("=>7DEHM").find(kind) == std::string_view::npos) {
    Forget();
  }
  length = std::min(length, bytes.size() - at);
  out->append(bytes.substr(at, length));
  return at + length;
}

size_t SgrFilter::CopyControlSequence(std::string_view bytes, size_t at, std::string* out) {
  size_t end = at + 2;
  while (end < bytes.size() && IsIn(bytes[end], 0x30, 0x3F)) ++end;
  const std::string_view parameters = bytes.substr(at + 2, end - at - 2);
  const size_t intermediates_start = end;
  while (end < bytes.size() && IsIn(bytes[end], 0x20, 0x2F)) ++end;
  const std::string_view intermediates =
      bytes.substr(intermediates_start, end - intermediates_start);
  if (end >= bytes.size() || !IsIn(bytes[end], 0x40, 0x7E)) {
    out->append(bytes.substr(at, end - at));  // cut short: what it was cannot be told
    Forget();
    return end;
  }
  const char final_byte = bytes[end++];
  const std::string_view sequence = bytes.substr(at, end - at);
  if (final_byte == 'm' && intermediates.empty()) {
    int values[kMaxParameters];
    size_t count = 0;
    State next = state_;
    if (ParseParameters(parameters, values, &count) && ApplyParameters(values, count, &next)) {
      if (next == state_) return end;  // changes nothing: left out
      state_ = next;
    } else {
      Forget();
    }
  } else if (!IsHarmless(parameters, intermediates, final_byte)) {
    Forget();
  }
  out->append(sequence);
  return end;
}

}  // namespace console
