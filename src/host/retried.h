// Making a system call again when a signal interrupted it (EINTR).
#ifndef QUOXCFG_HOST_RETRIED_H_
#define QUOXCFG_HOST_RETRIED_H_

#include <cerrno>

namespace host {

// Makes `call` again while it is interrupted by a signal before it did
// anything: each call it is used for either happens whole or not at all,
// so doing it again is what the caller asked for. A close is never made
// again (the descriptor is gone whatever it says), and so is not wrapped.
// Makes no call of its own: a signal handler may use it.
template <typename Call>
auto Retried(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace host

#endif  // QUOXCFG_HOST_RETRIED_H_
