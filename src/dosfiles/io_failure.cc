/*
 * Fills in a failure's action, DOS name and host path; the form taking an error number wraps it
 * with DosFailure first.
 */
#include "dosfiles/io_failure.h"

#include <string>

#include "dosfiles/dos_path.h"
#include "dosfiles/path_lookup.h"

namespace dosfiles {

Failure FileFailure(std::string_view action, std::string_view dos_name, Failure failure) {
  failure.action = std::string(action);
  failure.dos_name = std::string(dos_name);
  std::string path;
  // An unresolvable name leaves host_path as passed in; the lookup's own failure is dropped.
  if (!ResolveDosPath(dos_name, PathUse::kNewName, &path)) failure.host_path = ShownHostPath(path);
  return failure;
}

Failure FileFailure(std::string_view action, std::string_view dos_name, int dos_error) {
  return FileFailure(action, dos_name, DosFailure(dos_error));
}

}  // namespace dosfiles
