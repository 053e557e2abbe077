#include "shell/mainwindow/MenuCommands.h"

namespace tl {

void RegisterDispatchMenuHandlers() {}

}  // namespace tl
