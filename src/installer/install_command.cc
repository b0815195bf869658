// placeholder: the install command comes back straight to the menu for now.
#include "installer/installer.h"

namespace installer {
void LoadHostDir() {}
void InstallCommand() {}
}  // namespace installer
