#include "shell/mainwindow/MenuCommands.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tl {

namespace {

QHash<QString, MenuHandler>& Handlers() {
  static QHash<QString, MenuHandler> handlers;
  return handlers;
}

std::vector<void (*)()>& AddedRegistrars() {
  static std::vector<void (*)()> registrars;
  return registrars;
}

bool& AllRegistered() {
  static bool done = false;
  return done;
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
  if (AllRegistered()) return;
  AllRegistered() = true;
  RegisterDispatchMenuHandlers();
  RegisterCommandStateMenuHandlers();
  RegisterHelpMenuHandlers();
  RegisterOptionsMenuHandlers();
  RegisterDebugMenuHandlers();
  for (void (*registrar)() : AddedRegistrars()) registrar();
}

void AddMenuHandlerRegistrar(void (*registrar)()) {
  if (!registrar) return;
  const auto& added = AddedRegistrars();
  if (std::find(added.begin(), added.end(), registrar) != added.end()) return;
  AddedRegistrars().push_back(registrar);
  if (AllRegistered()) registrar();
}

}  // namespace tl
