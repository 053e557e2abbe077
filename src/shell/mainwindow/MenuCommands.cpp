#include "shell/mainwindow/MenuCommands.h"

#include <QHash>

namespace tl {

namespace {

QHash<QString, MenuHandler>& Handlers() {
  static QHash<QString, MenuHandler> handlers;
  return handlers;
}

}  // namespace

void RegisterMenuHandler(const QString& name, MenuHandler handler) {
  if (handler)
    Handlers().insert(name, std::move(handler));
  else
    Handlers().remove(name);
}

bool HasMenuHandler(const QString& name) { return Handlers().contains(name); }

bool RunMenuHandler(frmMain& window, const QString& name, int index) {
  // A copy: the handler may register or remove handlers while it runs.
  const MenuHandler handler = Handlers().value(name);
  if (!handler) return false;
  handler(window, index);
  return true;
}

void EnsureMenuHandlersRegistered() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterDispatchMenuHandlers();
  RegisterCommandStateMenuHandlers();
  RegisterHelpMenuHandlers();
  RegisterOptionsMenuHandlers();
  RegisterDebugMenuHandlers();
  RegisterDatabaseMenuHandlers();
  RegisterTabMenuHandlers();
}

}  // namespace tl
