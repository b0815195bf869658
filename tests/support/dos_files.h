// Small steps on DOS files that only the tests take.
#ifndef QUOXCFG_TESTS_SUPPORT_DOS_FILES_H_
#define QUOXCFG_TESTS_SUPPORT_DOS_FILES_H_

#include <string_view>

#include "dosfiles/shared_driver.h"
#include "dosfiles/text_file.h"

namespace testing_support {

// Deletes the file when the presence test finds it. A refused deletion is
// returned.
inline dosfiles::Failure DeleteIfPresent(std::string_view name) {
  if (!dosfiles::FileIsPresent(name)) return {};
  return dosfiles::Erase(name);
}

}  // namespace testing_support

#endif  // QUOXCFG_TESTS_SUPPORT_DOS_FILES_H_
