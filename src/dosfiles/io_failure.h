// A failed file operation as the text-file layer reports it: the DOS error
// left pending, and what failed noted for the diagnostic line.
#ifndef QUOXCFG_DOSFILES_IO_FAILURE_H_
#define QUOXCFG_DOSFILES_IO_FAILURE_H_

#include <string>
#include <string_view>

namespace dosfiles {

// Leaves `dos_error` pending (with `why`, a refusal's sentence, when there is
// one) and notes the failure: `action` ("read", "write", ...) on the DOS name
// `dos_name`, the host path it leads to, and the host's words for the error
// (the last one met converting a host error, when it gave this DOS error),
// the refusal's, or the DOS error's own.
void FailIo(std::string_view action, std::string_view dos_name, int dos_error,
            std::string why = {});

// The host error (errno) met by the last conversion to a DOS error, and the
// DOS error it gave; forgotten at the start of each file operation so that
// an old one is never taken for the cause of a new failure.
void RememberHostError(int error_number, int dos_error);
void ForgetHostError();

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_IO_FAILURE_H_
