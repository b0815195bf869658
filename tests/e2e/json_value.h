// A small JSON reader for the tests: it reads back the documents the
// program prints, strictly (one value, nothing after it), so that a document
// a script's JSON parser would refuse fails the test too.
#ifndef QUOXCFG_TESTS_E2E_JSON_VALUE_H_
#define QUOXCFG_TESTS_E2E_JSON_VALUE_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

struct JsonValue {
  enum Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = kNull;
  bool boolean = false;
  double number = 0;
  std::string string;  // UTF-8
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  // The member `key` of an object; a null value when there is none.
  const JsonValue& operator[](const std::string& key) const;
};

// The document, or nullopt (with *error saying where and why) when it is no
// valid JSON.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error);

}  // namespace e2e

#endif  // QUOXCFG_TESTS_E2E_JSON_VALUE_H_
