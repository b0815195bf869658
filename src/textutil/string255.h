// String255: a byte string (code page 437) of at most 255 characters.
// Storing a longer value keeps its first 255 characters, as the original's
// Pascal strings did. It indexes from 0, like std::string.
#ifndef QUOXCFG_TEXTUTIL_STRING255_H_
#define QUOXCFG_TEXTUTIL_STRING255_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace textutil {

class String255 {
 public:
  static constexpr size_t kMaxLength = 255;

  String255() = default;
  // A text literal of the program's own, which always fits.
  template <size_t N>
  String255(const char (&literal)[N]) : text_(literal, N - 1) {
    static_assert(N - 1 <= kMaxLength, "a literal String255 holds at most 255 characters");
  }
  // Any other text keeps its first 255 characters: said where it happens.
  explicit String255(std::string_view text) : text_(text.substr(0, kMaxLength)) {}

  const std::string& str() const { return text_; }
  operator std::string_view() const { return text_; }
  size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  unsigned char operator[](size_t i) const { return static_cast<unsigned char>(text_[i]); }

  // Appends, keeping at most 255 characters.
  void Append(std::string_view more) {
    if (text_.size() < kMaxLength) text_.append(more.substr(0, kMaxLength - text_.size()));
  }
  void Truncate(size_t length) {
    if (length < text_.size()) text_.resize(length);
  }

  friend bool operator==(const String255& a, const String255& b) { return a.text_ == b.text_; }
  friend bool operator==(const String255& a, std::string_view b) { return a.text_ == b; }
  friend bool operator==(const String255& a, const char* b) { return a.text_ == b; }

 private:
  std::string text_;
};

// Concatenation gives a plain std::string: file names built from a directory
// and a bare name are never cut short. Storing the result in a String255 cuts
// it to 255 characters.
inline std::string operator+(const String255& a, std::string_view b) {
  return a.str() + std::string(b);
}

}  // namespace textutil

#endif  // QUOXCFG_TEXTUTIL_STRING255_H_
