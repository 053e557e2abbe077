#pragma once
// The document tab's menu (a right click on a tab that shows a web page or a local document; help
// pages have none): Print, New Window, Attach, Detach and Close, and the enabled state its items
// take when it opens. Reached through the menu and through the command dispatcher by item name.
//
// The attached-documents list of the open database (the window's Attachments) is reached through
// DocumentAttachmentHooks, which the attached-documents part of the workspace installs; without
// them, or while the window has no Attachments, Attach and Detach do nothing.
//
// User-interface thread only.

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace tl {

class frmMain;
class WorkspaceWindow;

struct DocumentAttachmentHooks {
  // Whether the document at path (a full path without "file:///") is attached to the window's
  // database.
  std::function<bool(frmMain& window, const QString& path)> isAttachment;
  // Attaches it where it is (no copy), or detaches it (the file is not touched).
  std::function<void(frmMain& window, const QString& path)> attach;
  std::function<void(frmMain& window, const QString& path)> detach;
  // Reloads the explorer's documents list.
  std::function<void(frmMain& window)> reloadDocuments;
};
DocumentAttachmentHooks SetDocumentAttachmentHooks(DocumentAttachmentHooks hooks);

// The printer a document tab prints on: the program's document printer (NewDocumentPrinter), the
// default printer, or, when none is installed, the print dialog's choice; null cancels.
// Replaceable so that tests print to a PDF file.
std::function<QPrinter*(QWidget* parent)>& DocumentPrinterHook();

void RegisterDocumentTabMenuHandlers();

// The handlers, on window's current tab.
void mnuTabDocPopup_Click(WorkspaceWindow& window);
void mnuTabDocPopupPrint_Click(WorkspaceWindow& window);
void mnuTabDocPopupNewWindow_Click(WorkspaceWindow& window);
void mnuTabDocPopupAttach_Click(WorkspaceWindow& window);
void mnuTabDocPopupDetach_Click(WorkspaceWindow& window);
void mnuTabDocPopupClose_Click(WorkspaceWindow& window);

}  // namespace tl
