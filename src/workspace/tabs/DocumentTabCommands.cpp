/*
 * Carries out the popup menu commands of a document tab: print, open outside the program, attach,
 * detach and close. Each command finds its document through the tab strip's current tab, whose key
 * leads to the browser object, and does nothing when what it needs is absent. Attaching and
 * printing go through replaceable hooks held in function statics. RegisterDocumentTabMenuHandlers
 * must run before the menu names reach these functions.
 */
#include "workspace/tabs/DocumentTabCommands.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTabBar>

#include <utility>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/WebView.h"
#include "shell/mainwindow/MenuCommands.h"
#include "shell/windows/DocumentPrinter.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"

namespace tl {

namespace {

// The one shared set of hooks, created on first use so that it does not depend on the order in
// which static objects are set up. Its members may be empty, so callers test each before calling
// it.
DocumentAttachmentHooks& Hooks() {
  static DocumentAttachmentHooks hooks;
  return hooks;
}

QString CurrentKey(WorkspaceWindow& window) {
  const int current = window.TabStrip1->currentIndex();
  return current >= 0 ? window.TabKey(current) : QString();
}

clsBrowseTable* CurrentDocument(WorkspaceWindow& window) {
  const QString key = CurrentKey(window);
  if (key.isEmpty() || !window.BrowserTables) return nullptr;
  return window.BrowserTables->GetBrowserByKey(key);
}

QString WithoutFilePrefix(QString text) {
  text.remove(QLatin1String("file:///"));
  return text;
}

// A path taken from a "file:///" key lost its leading "/" with the prefix.
QString DocumentPath(const QString& keyOrName) {
  QString path = WithoutFilePrefix(keyOrName);
  if (keyOrName.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive) && !path.startsWith(QLatin1Char('/')))
    path.prepend(QLatin1Char('/'));
  return path;
}

// The comparison is exact, so "docx" or "PDF" does not count. The answer also governs attaching
// and detaching, not just printing.
bool PrintableType(const QString& type) {
  for (const char* t : {"doc", "xls", "htm", "pdf", "ppt"})
    if (type == QLatin1String(t)) return true;
  return false;
}

// Shared body of the two commands, which differ in the hook called. The document list is reloaded
// afterwards so that it can show the change.
void AttachOrDetach(WorkspaceWindow& window, bool attach) {
  if (!window.Attachments) return;
  clsBrowseTable* tab = CurrentDocument(window);
  if (!tab || !tab->Table1) return;
  const QString path = DocumentPath(tab->Table1->TableName);
  const auto& action = attach ? Hooks().attach : Hooks().detach;
  if (action) action(window, path);
  if (Hooks().reloadDocuments) Hooks().reloadDocuments(window);
}

}  // namespace

// Hands back the hooks that were in place, so a caller can restore them later.
DocumentAttachmentHooks SetDocumentAttachmentHooks(DocumentAttachmentHooks hooks) {
  return std::exchange(Hooks(), std::move(hooks));
}

// Returns the hook by reference, so it can be called or replaced. Whoever calls it owns the
// printer it returns; null means the user cancelled the dialog.
std::function<QPrinter*(QWidget*)>& DocumentPrinterHook() {
  // With a printer installed, the default printer at once; without one, the print dialog, which
  // offers printing to a PDF file.
  static std::function<QPrinter*(QWidget*)> hook = [](QWidget* parent) -> QPrinter* {
    QPrinter* printer = NewDocumentPrinter().release();
    if (!QPrinterInfo::defaultPrinter().isNull()) return printer;
    QPrintDialog dialog(printer, parent);
    if (dialog.exec() == QDialog::Accepted) return printer;
    // After a cancelled dialog nobody else holds the printer, as release() took it from its smart
    // pointer.
    delete printer;
    return nullptr;
  };
  return hook;
}

void mnuTabDocPopup_Click(WorkspaceWindow& window) {
  // Goes first, because the settings below must override what the general update gives these three
  // items. Without Attachments that general state stands.
  window.EnableMenuItems();
  if (!window.Attachments) return;
  const QString key = CurrentKey(window);
  clsBrowseTable* tab = CurrentDocument(window);
  const bool printable = tab && PrintableType(tab->browserType);
  bool attached = false;
  // Without an isAttachment hook the document counts as not attached, so Attach is offered and
  // Detach is not.
  if (printable && Hooks().isAttachment) attached = Hooks().isAttachment(window, DocumentPath(key));
  window.MenuItem(QStringLiteral("mnuTabDocPopupPrint"))->setEnabled(printable);
  window.MenuItem(QStringLiteral("mnuTabDocPopupAttach"))->setEnabled(printable && !attached);
  window.MenuItem(QStringLiteral("mnuTabDocPopupDetach"))->setEnabled(printable && attached);
}

void mnuTabDocPopupPrint_Click(WorkspaceWindow& window) {
  clsBrowseTable* tab = CurrentDocument(window);
  if (!tab || !tab->wBrowser) return;
  QPrinter* printer = DocumentPrinterHook()(&window);
  if (!printer) return;
  WebView* view = tab->wBrowser;
  // The page prints in the background; the printer goes when it is done.
  view->print(printer, [printer](bool) { delete printer; });
}

void mnuTabDocPopupNewWindow_Click(WorkspaceWindow& window) {
  const QString key = CurrentKey(window);
  clsBrowseTable* tab = CurrentDocument(window);
  if (key.isEmpty() || !tab || !tab->Table1) return;
  const QString name = tab->Table1->TableName;
  const QString suffix = key.right(4).toLower();
  if (suffix == QLatin1String(".doc") || suffix == QLatin1String(".xls") || suffix == QLatin1String(".ppt")) {
    // Office documents leave their tab before the outside program opens them. key is a copy, so it
    // remains usable after the tab is gone.
    window.CloseTable(key, true);
    ShellOpen(DocumentPath(key));
    return;
  }
  ShellOpen(name.contains(QLatin1String("://")) && !name.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive)
                ? name
                : DocumentPath(name));
}

void mnuTabDocPopupAttach_Click(WorkspaceWindow& window) { AttachOrDetach(window, true); }

void mnuTabDocPopupDetach_Click(WorkspaceWindow& window) { AttachOrDetach(window, false); }

// Asks about unsaved changes before closing. Cancel keeps the tab open, No closes without saving,
// and Yes saves first. A key without a browser object is closed without a question.
void mnuTabDocPopupClose_Click(WorkspaceWindow& window) {
  const QString key = CurrentKey(window);
  if (key.isEmpty()) return;
  clsBrowseTable* tab = CurrentDocument(window);
  if (tab && !tab->Saved()) {
    const int answer = CurrentMessageSink().Show(
        GetMessageText(1172, QStringLiteral("The document ")) + key +
            GetMessageText(1173, QStringLiteral(" has been altered. Would you like to save the changes?")),
        vbYesNoCancel | vbQuestion, AppTitle);
    if (answer == vbCancel) return;
    if (answer == vbYes) tab->Save();
  }
  window.CloseTable(key, true);
}

void RegisterDocumentTabMenuHandlers() {
  static constexpr std::pair<const char*, void (*)(WorkspaceWindow&)> kHandlers[] = {
      {"mnuTabDocPopup", &mnuTabDocPopup_Click},
      {"mnuTabDocPopupPrint", &mnuTabDocPopupPrint_Click},
      {"mnuTabDocPopupNewWindow", &mnuTabDocPopupNewWindow_Click},
      {"mnuTabDocPopupAttach", &mnuTabDocPopupAttach_Click},
      {"mnuTabDocPopupDetach", &mnuTabDocPopupDetach_Click},
      {"mnuTabDocPopupClose", &mnuTabDocPopupClose_Click},
  };
  for (const auto& entry : kHandlers) {
    // The function pointer is captured by value, so the registered handler does not depend on the
    // loop variable. A main window for which WorkspaceOf gives null ignores the command.
    void (*handler)(WorkspaceWindow&) = entry.second;
    RegisterMenuHandler(QString::fromLatin1(entry.first), [handler](frmMain& window, int) {
      if (WorkspaceWindow* workspace = WorkspaceOf(&window)) handler(*workspace);
    });
  }
}

}  // namespace tl
