#include "shell/mainwindow/MenuCommands.h"

namespace tl {

void RegisterDatabaseMenuHandlers() {}

}  // namespace tl
