/*
 * Reads one JSON document by recursive descent. ParseJson makes a Parser for one use, whose
 * Document reads a value and then accepts nothing but blanks up to the end. The readers share a
 * position, at_, that only moves forward, and a reason, why_; they hand false up to Document,
 * which makes the error text of both.
 */
#include "json_value.h"

#include <cstdlib>

namespace e2e {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Document(std::string* error) {
    JsonValue value;
    // Blanks after the value are skipped before the end is tested. For "1 2" Value stops at byte
    // 1, Blanks moves to 2 and the error is "text after the value at byte 2".
    const bool ok =
        Value(&value) && (Blanks(), at_ == text_.size() || Fail("text after the value"));
    if (!ok) {
      *error = why_ + " at byte " + std::to_string(at_);
      return std::nullopt;
    }
    return value;
  }

 private:
  bool Fail(const std::string& why) {
    if (why_.empty()) why_ = why;
    return false;
  }
  void Blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  // Sets no reason on a miss, since a missing comma may just be the end of a list; callers add
  // Fail where the character is required.
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return Fail("a bad literal");
    at_ += word.size();
    return true;
  }

  bool Value(JsonValue* value) {
    Blanks();
    if (at_ >= text_.size()) return Fail("the end of the text");
    const char c = text_[at_];
    if (c == '{') return Object(value);
    if (c == '[') return Array(value);
    if (c == '"') return (value->type = JsonValue::kString, String(&value->string));
    if (c == 't' || c == 'f') {
      value->type = JsonValue::kBool;
      value->boolean = c == 't';
      return Word(c == 't' ? "true" : "false");
    }
    // The value passed in is fresh at each call, so its type is already kNull.
    if (c == 'n') return Word("null");
    return Number(value);
  }

  bool Number(JsonValue* value) {
    const size_t start = at_;
    while (at_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos)
      ++at_;
    // Value sends every other first character here, so "[1,]" fails at the ] with "no value".
    if (at_ == start) return Fail("no value");
    value->type = JsonValue::kNumber;
    value->number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    return true;
  }

  bool Array(JsonValue* value) {
    value->type = JsonValue::kArray;
    ++at_;
    if (Take(']')) return true;
    do {
      value->array.emplace_back();
      // The pointer holds during the call: nested values grow their own vectors, and this one
      // grows only between calls.
      if (!Value(&value->array.back())) return false;
    } while (Take(','));
    return Take(']') || Fail("no ] after an array's values");
  }

  bool Object(JsonValue* value) {
    value->type = JsonValue::kObject;
    ++at_;
    if (Take('}')) return true;
    do {
      std::string key;
      Blanks();
      if (at_ >= text_.size() || text_[at_] != '"') return Fail("no key");
      if (!String(&key) || !(Take(':') || Fail("no : after a key"))) return false;
      if (value->object.count(key) != 0) return Fail("the key " + key + " twice");
      if (!Value(&value->object[key])) return false;
    } while (Take(','));
    return Take('}') || Fail("no } after an object's members");
  }

  // For 0xE9 the lead byte is 0xC0 | 3 = 0xC3 and the next 0x80 | 0x29 = 0xA9.
  static void AppendUtf8(unsigned long code, std::string* out) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (code >> 18));
      *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool Hex4(unsigned long* code) {
    if (at_ + 4 > text_.size()) return Fail("a short \\u escape");
    char* end = nullptr;
    const std::string digits(text_.substr(at_, 4));
    *code = std::strtoul(digits.c_str(), &end, 16);
    if (end != digits.c_str() + 4) return Fail("a bad \\u escape");
    at_ += 4;
    return true;
  }

  // Reads the character after the backslash without a test; String has checked that there is one.
  bool Escape(std::string* out) {
    static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
    const char c = text_[at_++];
    if (const size_t i = kFrom.find(c); i != std::string_view::npos) {
      *out += kTo[i];
      return true;
    }
    if (c != 'u') return Fail("a bad escape");
    unsigned long code = 0, low = 0;
    if (!Hex4(&code)) return false;
    if (code >= 0xD800 && code < 0xDC00) {
      if (text_.substr(at_, 2) != "\\u") return Fail("a lone surrogate");
      at_ += 2;
      if (!Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return Fail("a bad surrogate pair");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(code, out);
    return true;
  }

  bool String(std::string* out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
      if (c != '\\') {
        *out += c;
      } else if (at_ >= text_.size() || !Escape(out)) {
        return Fail("a bad escape");
      }
    }
    return Fail("an unended string");
  }

  std::string_view text_;
  size_t at_ = 0;
  std::string why_;
};

}  // namespace

// kNone is static, so the reference for a missing key stays valid and lookups can be chained. A
// value that is no object has an empty map and gives kNone too.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  static const JsonValue kNone;
  const auto it = object.find(key);
  return it == object.end() ? kNone : it->second;
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error) {
  return Parser(text).Document(error);
}

}  // namespace e2e
