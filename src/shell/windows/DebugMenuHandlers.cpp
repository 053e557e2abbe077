#include "shell/mainwindow/MenuCommands.h"

namespace tl {

void RegisterDebugMenuHandlers() {}

}  // namespace tl
