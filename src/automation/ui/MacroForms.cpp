/*
 * Files two form factories by name and hands over a registrar that binds two Tools menu commands,
 * both of which have the main window's DoForm open frmMacros, with 0 or 1 as its argument.
 */
#include "automation/ui/MacroForms.h"

#include "automation/ui/frmMacroEdit.h"
#include "automation/ui/frmMacros.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

namespace {

void RegisterMacroMenuHandlers() {
  RegisterMenuHandler(QStringLiteral("mnuToolsMacroS"), [](frmMain& window, int) {
    window.DoForm(QStringLiteral("frmMacros"), std::optional<Variant>(Variant(static_cast<int32_t>(0))), false);
  });
  RegisterMenuHandler(QStringLiteral("mnuToolsSqLScripts"), [](frmMain& window, int) {
    window.DoForm(QStringLiteral("frmMacros"), std::optional<Variant>(Variant(static_cast<int32_t>(1))), false);
  });
}

}  // namespace

void InstallMacroForms() {
  // The menu handlers above pass this same name to DoForm, so the strings must stay equal.
  RegisterFormFactory(QStringLiteral("frmMacros"), [] { return std::make_unique<frmMacros>(); });
  RegisterFormFactory(QStringLiteral("frmMacroEdit"), [] { return std::make_unique<frmMacroEdit>(); });
  AddMenuHandlerRegistrar(&RegisterMacroMenuHandlers);
}

}  // namespace tl
