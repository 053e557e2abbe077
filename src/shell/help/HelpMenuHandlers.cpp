#include "shell/mainwindow/MenuCommands.h"

namespace tl {

void RegisterHelpMenuHandlers() {}

}  // namespace tl
