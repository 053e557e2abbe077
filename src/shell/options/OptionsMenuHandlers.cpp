#include "shell/mainwindow/MenuCommands.h"

namespace tl {

void RegisterOptionsMenuHandlers() {}

}  // namespace tl
