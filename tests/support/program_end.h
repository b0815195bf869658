// How the program ended inside a piece of a test.
#ifndef QUOXCFG_TESTS_SUPPORT_PROGRAM_END_H_
#define QUOXCFG_TESTS_SUPPORT_PROGRAM_END_H_

#include <optional>

#include "runtime/program_end.h"

namespace testing_support {

// Runs `body`; the end it gave the program, or nullopt when it returned.
template <typename Body>
std::optional<runtime::ProgramEnd> EndOf(Body&& body) {
  try {
    body();
  } catch (const runtime::ProgramEnd& end) {
    return end;
  }
  return std::nullopt;
}

}  // namespace testing_support

#endif  // QUOXCFG_TESTS_SUPPORT_PROGRAM_END_H_
