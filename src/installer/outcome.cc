#include "installer/outcome.h"

#include <utility>

#include "installer/directory_text.h"

namespace installer {

void SetLordDirectoryAnswer(CommandSettings& settings,
                            std::optional<textutil::String255> directory) {
  if (directory) directory = CleanDirectoryAnswer(*directory);
  settings.lord_dir_answer = std::move(directory);
}

}  // namespace installer
