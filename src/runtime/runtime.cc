/*
 * Ends the program by throwing its exit code, style and failure.
 */
#include <utility>

#include "runtime/program_end.h"

namespace runtime {

void EndProgram(int exit_code, EndStyle style, Failure failure) {
  throw ProgramEnd{exit_code, style, std::move(failure)};
}

}  // namespace runtime
