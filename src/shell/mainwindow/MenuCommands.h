#pragma once
// The Click handlers of the main window's menu items, by item name ("mnuToolsOptions",
// "mnuFileOpen", "mnuWinWindows" ...). The dispatchers of the main window map command ids and tag
// words to item names and run the handler registered under that name; a command whose handler is
// not there yet tells the user so instead of doing nothing.
//
// Handlers are registered by explicit calls (never by static objects, which the linker drops from
// static libraries): each area of the shell has one registrar below, each subsystem above the
// shell adds its own with AddMenuHandlerRegistrar when the program wires it in, and
// EnsureMenuHandlersRegistered runs them all once, before the first dispatch.

#include <QString>

#include <functional>

namespace tl {

class frmMain;

// A menu item's Click handler; index is the item's index in a menu-item array (the recent-item
// and window-list arrays), 0 for a plain item.
using MenuHandler = std::function<void(frmMain& window, int index)>;

// Registers the handler of the menu item named name (letter case counts), replacing an earlier
// one; an empty handler removes it.
void RegisterMenuHandler(const QString& name, MenuHandler handler);

// Whether a handler is registered under name.
bool HasMenuHandler(const QString& name);

// Runs the handler of name on window; false when none is registered.
bool RunMenuHandler(frmMain& window, const QString& name, int index = 0);

// Runs every registrar below and every added one once (later calls do nothing).
void EnsureMenuHandlersRegistered();

// Adds the registrar of a subsystem above the shell. Run by EnsureMenuHandlersRegistered, or at
// once when that has run already.
void AddMenuHandlerRegistrar(void (*registrar)());

// ---- Registrars of the shell, one per area; each is defined by its area ----
void RegisterDispatchMenuHandlers();      // the form factory's and the window's own commands
void RegisterCommandStateMenuHandlers();  // window and recent-item menus, fonts, grid lines
void RegisterHelpMenuHandlers();          // the Help menu and About
void RegisterOptionsMenuHandlers();       // Tools > Options
void RegisterDebugMenuHandlers();         // the SQL debugger, the test-set menu, update check

}  // namespace tl
