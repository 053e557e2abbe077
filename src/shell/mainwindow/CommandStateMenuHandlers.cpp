#include "shell/mainwindow/MenuCommands.h"

namespace tl {

void RegisterCommandStateMenuHandlers() {}

}  // namespace tl
