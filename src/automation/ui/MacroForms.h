#pragma once
// Files the macro manager and the macro editor by name ("frmMacros", "frmMacroEdit") and puts
// the manager on the Tools menu: Macros opens it in mode 0, SQL Scripts in mode 1.

namespace tl {

void InstallMacroForms();

}  // namespace tl
