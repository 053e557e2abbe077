#include "shell/mainwindow/MenuCommands.h"

namespace tl {

void RegisterTabMenuHandlers() {}

}  // namespace tl
