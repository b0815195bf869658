/*
 * Copies the text byte by byte between two quotes, escaping as it goes; an empty text gives a pair
 * of quotes.
 */
#include "cli/json_text.h"

#include <cstdio>

namespace cli {

std::string JsonString(std::string_view utf8) {
  std::string json = "\"";
  for (char c : utf8) {
    // Where char is signed, bytes from 0x80 up would otherwise compare below 0x20 and be escaped.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string JsonStringOrNull(std::string_view utf8) {
  return utf8.empty() ? "null" : JsonString(utf8);
}

}  // namespace cli
