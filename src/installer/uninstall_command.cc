// placeholder: the uninstall command comes back straight to the menu for now.
#include "installer/installer.h"

namespace installer {
void UninstallCommand() {}
}  // namespace installer
