// A failed file operation as the text-file layer returns it: the failure
// with what was being done to which file.
#ifndef QUOXCFG_DOSFILES_IO_FAILURE_H_
#define QUOXCFG_DOSFILES_IO_FAILURE_H_

#include <string_view>

#include "dosfiles/failures.h"

namespace dosfiles {

// `failure` with `action` ("read", "write", ...), the DOS name `dos_name`
// and the host path that name leads to, as the operator knows it
// (path_lookup.h).
Failure FileFailure(std::string_view action, std::string_view dos_name, Failure failure);
// The same for a failure with nothing to say but its DOS error.
Failure FileFailure(std::string_view action, std::string_view dos_name, int dos_error);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_IO_FAILURE_H_
