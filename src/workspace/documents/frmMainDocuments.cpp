// The main window's attached documents: the documents list of the explorer and its events, the
// Documents commands (attach, open, rename, detach, delete, close), new documents beside the
// database, the database archive commands and the Explore commands.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sqlite3.h>

#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "data/ado/SqliteProvider.h"
#include "excel/XLModel.h"
#include "shared/AppGlobals.h"
#include "shared/ui/IconCache.h"
#include "shared/ConnectionReference.h"
#include "shared/DatabaseArchive.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PlatformServices.h"
#include "shared/ScriptText.h"
#include "shared/Settings.h"
#include "shared/TaggedFile.h"
#include "shared/TextParse.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/frmArchive.h"
#include "shared/ui/Pickers.h"
#include "mailmerge/MergeChoice.h"
#include "mailmerge/clsTLMailMerge.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/documents/clsDocumentAttachments.h"
#include "workspace/explorer/ExplorerLists.h"
#include "workspace/documents/clsDocumentTypes.h"
#include "workspace/properties/frmTableProperties.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"

namespace tl {

namespace {

// The role that marks a listed document whose file is missing.
constexpr int kMissingRole = Qt::UserRole + 7;

// The text alternates display name and patterns, separated by bars. AskFile hands it unchanged to
// an installed chooser, while the Qt dialogs get it through DesktopFilter, which rebuilds the part
// in parentheses from the second field. A new pattern therefore has to go into both fields.
QString DocumentFilter() {
  // Besides the office documents, what auditors attach most: PDF and text files, and the
  // desktop's own office formats.
  return QStringLiteral(
      "Ruvari Documents (*.doc*, *.xl*, *.ppt*, *.htm*, *.html, *.pdf, *.txt, *.rtf, *.csv, *.od*)|"
      "*.doc*;*.xl*;*.ppt*;*.htm*;*.html;*.pdf;*.txt;*.rtf;*.csv;*.od*|All Files (*.*)|*.*");
}

// "Name (*.a)|*.a;*.b|All (*.*)|*.*" as the desktop dialog's filter ("Name (*.a *.b);;All (*)").
QString DesktopFilter(const QString& filter) {
  // Splitting at the bars gives name, patterns, name, patterns. The loop takes two fields at a
  // time, so a last name without patterns is left out. "Database Archives (*.cab)|*.cab|All Files
  // (*.*)|*.*" becomes "Database Archives (*.cab);;All Files (*)".
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Taken as a wildcard, "*.*" asks for a dot in the name and would hide files without an
    // extension; "*" shows them too.
    patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
    QString name = parts[i];
    const int paren = name.indexOf(QLatin1Char('('));
    // The old parentheses are cut off because the converted patterns are appended in new ones. A
    // name that starts with a parenthesis is kept whole, so that it does not end up empty.
    if (paren > 0) name = name.left(paren).trimmed();
    out << name + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

// Returns the button pressed, not a bool. The commands below go ahead only on vbYes, so any other
// answer counts as a refusal.
int Confirm(const QString& prompt) {
  return CurrentMessageSink().Show(prompt, vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm")));
}

// The inverse of the "Doc=" + path key that LoadAListView stores on each row. A null item gives an
// empty path. The visible text will not do instead, since for files it is only the bare name.
QString DocPath(const QTreeWidgetItem* item) {
  QString prefix, path;
  if (item) SplitPair(item->data(0, kItemKeyRole).toString(), QStringLiteral("="), prefix, path);
  return path;
}

// A missing file outranks the type's own icon. Keys without a case here, including the "a" that
// DocumentIcon returns for an unknown type, fall through to the plain file icon.
QIcon DocumentImage(const QString& iconKey, bool missing) {
  if (missing) return StandardIcon(QStyle::SP_MessageBoxWarning);
  if (iconKey == QLatin1String("htmdoc")) return StandardIcon(QStyle::SP_DriveNetIcon);
  if (iconKey == QLatin1String("folder")) return StandardIcon(QStyle::SP_DirIcon);
  return StandardIcon(QStyle::SP_FileIcon);
}

// Hands the documents list's key releases and right clicks to the window.
class DocumentListEvents : public QObject {
 public:
  // The parent is the list, so Qt deletes the filter together with it; the window is only pointed
  // to, not owned.
  DocumentListEvents(WorkspaceWindow* window, QObject* parent) : QObject(parent), window_(window) {}

 protected:
  // The filter sits on two objects because Qt sends key events to the tree itself but mouse events
  // to its viewport. Key releases are passed on after handling. A right press is swallowed by
  // returning true, so the tree does not change the selection a second time after
  // lvAttachments_MouseDown has set it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      // Releases that come from auto-repeat are ignored, so a key held down acts once, when it is
      // let go. A zero from ListKeyCode means the key has no code to pass on.
      const auto* key = static_cast<QKeyEvent*>(event);
      // Keys typed into the in-place editor belong to the editor.
      if (!key->isAutoRepeat() && watched == window_->lvAttachments)
        if (const int code = ListKeyCode(key->key())) window_->lvAttachments_KeyUp(code);
    } else if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::RightButton && watched == window_->lvAttachments->viewport()) {
        window_->lvAttachments_MouseDown(mouse->button(), mouse->position().toPoint());
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  WorkspaceWindow* window_;
};

// A blank word-processor document: the smallest rich-text file every word processor opens.
bool WriteBlankDocument(const QString& path) {
  // NewOnly makes the open fail when the file already exists, so a file that appears after the
  // caller chose its unique name is not overwritten.
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  const QByteArray text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}\\f0\\fs22\\par}\r\n";
  // A short write or a failed flush counts as failure, so the caller does not attach an incomplete
  // document.
  return f.write(text) == text.size() && f.flush();
}

}  // namespace

// ---- The list ----

void WorkspaceWindow::WireDocumentList() {
  // LoadAListView calls this on every reload. Without the flag each reload would connect the
  // handlers again, and one click would then run them several times.
  if (docListWired_) return;
  docListWired_ = true;
  lvAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvAttachments->setRootIsDecorated(false);
  // A double click opens a document, so editing must not start from the mouse or keyboard by
  // itself. It starts only through editItem in mnuFileDocRename_Click.
  lvAttachments->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(lvAttachments, &QTreeWidget::itemClicked, this, [this]() { lvAttachments_Click(); });
  connect(lvAttachments, &QTreeWidget::itemDoubleClicked, this, [this]() { lvAttachments_DblClick(); });
  connect(lvAttachments, &QTreeWidget::itemSelectionChanged, this, [this]() { EnableMenuItems(); });
  lvAttachments->header()->setSectionsClickable(true);
  connect(lvAttachments->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvAttachments_ColumnClick(c); });
  // The end of an in-place rename: the edited text arrives as a change of the item's text.
  connect(lvAttachments, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // itemChanged is emitted for changes of any kind to a row. Only a change to the name column of
    // the row whose path mnuFileDocRename_Click put into docRenameFrom_ is taken as the end of a
    // rename.
    if (column != 0 || docRenameFrom_.isEmpty() || DocPath(item) != docRenameFrom_) return;
    const QString newName = item->text(0);
    const QString oldName = FileNamePart(docRenameFrom_);
    if (newName == oldName && !FileExists(docRenameFrom_)) return;
    // A refused name is replaced by the old one. Signals are blocked meanwhile so that this
    // correction does not come back into the same handler.
    if (!lvAttachments_AfterLabelEdit(item, newName)) {
      const QSignalBlocker block(lvAttachments);
      item->setText(0, oldName);
    }
  });
  // One filter object serves both the list, for its keys, and the viewport, for its mouse presses;
  // eventFilter tells them apart by the watched object.
  auto* events = new DocumentListEvents(this, lvAttachments);
  lvAttachments->installEventFilter(events);
  lvAttachments->viewport()->installEventFilter(events);
}

// Rebuilds the list from Attachments. The list is hidden first and shown again only at the very
// end, so without an Attachments object, with bDocuments false or with nothing attached, it stays
// hidden. Callers follow this with Form_ResizeEX, because the list's visibility may have changed.
void WorkspaceWindow::LoadAListView() {
  WireDocumentList();
  // Filling the rows changes their texts and clearing them changes the selection; with signals
  // blocked neither runs the handlers wired above.
  const QSignalBlocker block(lvAttachments);
  lvAttachments->hide();
  // Must be read before clear(), because the row count decides the source. With rows present the
  // user's current width is kept; an empty list takes the saved width, or 2600 twips by default,
  // which at 1440 to the inch is about 1.8 inches.
  const int firstWidth = lvAttachments->topLevelItemCount() > 0
                             ? lvAttachments->columnWidth(0)
                             : TwipsToPixels(ReadSetting(QStringLiteral("WindowPos"), QStringLiteral("LVAWidth0"), 2600, true).ToLong());
  lvAttachments->clear();
  // With sorting off, new rows stay in the order Attachments gives them. A sort made by clicking a
  // header is therefore lost on reload, which is why the indicator is hidden too.
  lvAttachments->setSortingEnabled(false);
  lvAttachments->header()->setSortIndicatorShown(false);
  lvAttachments->setColumnCount(4);
  lvAttachments->setHeaderLabels({GetMessageText(1113, QStringLiteral("Attached Documents")),
                                  GetMessageText(706, QStringLiteral("Type")), GetMessageText(713, QStringLiteral("Modified")),
                                  GetMessageText(714, QStringLiteral("Created"))});
  lvAttachments->setHeaderHidden(false);
  lvAttachments->setColumnWidth(0, firstWidth);
  if (!Attachments || !bDocuments) return;
  const QStringList docs = Attachments->Attachments();
  if (docs.isEmpty()) return;
  clsDocumentTypes& types = DocumentTypes();
  for (const QString& path : docs) {
    if (path.isEmpty()) continue;
    const QString type = types.DocumentType(path);
    // A web document has no file to look for, so it cannot be missing, and its row shows the whole
    // address instead of a file name.
    const bool web = IsWebDocument(path);
    // A file that cannot be found just now (a drive not mounted, a file being replaced) stays
    // attached: it is shown as missing, and only Detach removes it.
    const bool missing = !web && !FileExists(path);
    auto* item = new QTreeWidgetItem(lvAttachments);
    item->setText(0, web ? path : FileNamePart(path));
    // The key carries the full path and is what DocPath and SelectedDocuments read back. Two files
    // of the same name in different folders look alike in column 0 but stay distinct here.
    item->setData(0, kItemKeyRole, QStringLiteral("Doc=") + path);
    item->setData(0, kMissingRole, missing);
    item->setToolTip(0, missing ? path + GetMessageText(-1, QStringLiteral(" (missing)")) : path);
    item->setIcon(0, DocumentImage(types.DocumentIcon(type), missing));
    item->setText(1, missing ? GetMessageText(-1, QStringLiteral("Missing")) : types.DocumentDesc(type));
    item->setText(2, FileModifiedText(path, 1));
    item->setText(3, FileModifiedText(path, 2));
    // editItem needs this flag to open the editor. It does not let a click start one, since the
    // edit triggers are off.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (missing) {
      for (int c = 0; c < 4; ++c) item->setForeground(c, lvAttachments->palette().brush(QPalette::Disabled, QPalette::Text));
    }
  }
  // Column 0 is left out so that the width worked out above survives.
  for (int c = 1; c <= 3; ++c) lvAttachments->resizeColumnToContents(c);
  lvAttachments->show();
}

// Returns full paths as a list of its own, in the order NthSelectedItem yields them, counting from
// 1. Because these are copies, callers can close documents and rebuild the list while they loop
// over the result.
QStringList WorkspaceWindow::SelectedDocuments() const {
  QStringList paths;
  const int n = SelectedItemCount(lvAttachments);
  for (int i = 1; i <= n; ++i) {
    const QModelIndex index = NthSelectedItem(lvAttachments, i);
    if (!index.isValid()) break;
    QString prefix, path;
    SplitPair(index.data(kItemKeyRole).toString(), QStringLiteral("="), prefix, path);
    paths << path;
  }
  return paths;
}

// A single click only brings forward a document that is already open in a tab; opening a closed
// one takes a double click. With several rows selected nothing happens, so a selection can be
// built up without tabs changing.
void WorkspaceWindow::lvAttachments_Click() {
  if (bDocDblClick) return;
  const QStringList docs = SelectedDocuments();
  if (docs.size() != 1) return;
  if (BrowserTables && BrowserTables->KeyExists(docs.front())) ShowTable(docs.front(), QString(), false, QString());
}

void WorkspaceWindow::lvAttachments_DblClick() {
  if (bListLoading || lvAttachments->topLevelItemCount() == 0) return;
  // Raised so that lvAttachments_Click does nothing if it is entered while the document is being
  // opened. Lower's destructor clears the flag on each way out, including the early return below.
  bDocDblClick = true;
  struct Lower {
    bool& flag;
    ~Lower() { flag = false; }
  } lower{bDocDblClick};
  const QStringList docs = SelectedDocuments();
  if (docs.size() != 1) return;
  ShowTable(docs.front(), QString(), false, QString());
  // The focus is moved only when ShowTable really left a tab for this path; opening may have
  // failed.
  if (BrowserTables && BrowserTables->KeyExists(docs.front())) BrowserTables->SetFocus(docs.front());
}

void WorkspaceWindow::lvAttachments_KeyUp(int keyCode) {
  // The cases are Windows virtual-key codes: 13 Enter, 39 right arrow, 27 Escape, 46 Delete, 65
  // the letter A, 113 F2 and 116 F5. Delete only detaches; deleting the file itself is left to the
  // menu command.
  switch (keyCode) {
    case 13:
    case 39:
      // The Enter that ends an in-place rename is released after the editor has closed, so its
      // release reaches the list. Ignoring the key for kRenameQuietMs after a rename keeps it from
      // also opening the document. A negative time means that no rename has taken place yet.
      if (docRenameEndedMs_ < 0 || SteadyMs() - docRenameEndedMs_ > kRenameQuietMs) lvAttachments_DblClick();
      break;
    case 27: DeselectAllItems(lvAttachments); break;
    case 46: mnuFileDocDetach_Click(); break;
    case 65: SelectAllItems(lvAttachments); break;
    case 113: mnuFileDocRename_Click(); break;
    case 116:
      LoadAListView();
      Form_ResizeEX();
      break;
    default: break;
  }
}

void WorkspaceWindow::lvAttachments_MouseDown(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::RightButton) return;
  QTreeWidgetItem* item = lvAttachments->itemAt(pos);
  // A right click below the last row opens no menu, since there is no document for it to act on.
  if (!item) return;
  // A lone selected row is replaced by the clicked one, while a larger selection is kept and the
  // clicked row added. With three rows selected, a right click on a fourth makes the menu act on
  // four.
  if (SelectedItemCount(lvAttachments) == 1) DeselectAllItems(lvAttachments);
  item->setSelected(true);
  // The explicit Select flag makes the row current without clearing the others, which a plain
  // setCurrentItem would do in this selection mode.
  lvAttachments->setCurrentItem(item, 0, QItemSelectionModel::Select);
  // The commands must be enabled for the new selection before the menu appears.
  EnableMenuItems();
  mnuFileDocPopup()->popup(lvAttachments->viewport()->mapToGlobal(pos));
}

void WorkspaceWindow::lvAttachments_ColumnClick(int column) {
  // One direction is shared by all columns and flips on each click, whichever header is clicked.
  // After an ascending sort by name, the first click on another header sorts that column
  // descending.
  const Qt::SortOrder order = docSortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  docSortOrder_ = order;
  lvAttachments->sortItems(column, order);
  lvAttachments->header()->setSortIndicator(column, order);
  lvAttachments->header()->setSortIndicatorShown(true);
  lvAttachments->setFocus();
}

QMenu* WorkspaceWindow::mnuFileDocPopup() {
  // Built on first use and reused after that. The window is its parent and deletes it.
  if (docPopup_) return docPopup_;
  docPopup_ = new QMenu(this);
  docPopup_->setObjectName(QStringLiteral("mnuAttachPopup"));
  AddListMenuEntries(*this, docPopup_, {
      {"mnuAttachPopupOpen", "&Open Selected Document(s)"},
      {"mnuAttachPopupOpenNew", "Open Document(s) In &New Window"},
      {"mnuAttachPopupRename", "&Rename Selected Document"},
      {"", "-"},
      {"mnuAttachPopupClose", "&Close Selected Document(s)"},
      {"mnuAttachPopupCloseAll", "Close A&ll Document(s)"},
      {"", "-"},
      {"mnuAttachPopupDetach", "&Detach Selected Document(s)"},
      {"mnuAttachPopupDelete", "De&lete Selected Document(s)"},
      {"", "-"},
      {"mnuAttachPopupAttach", "&Attach Documents..."},
      {"mnuAttachPopupNewWord", "&Word Document..."},
      {"mnuAttachPopupNewExcel", "&Excel Workbook..."},
  });
  return docPopup_;
}

// ---- File dialogs ----

QString WorkspaceWindow::AskFile(const QString& title, const QString& filter, const QString& preset, int choice,
                                 QStringList* many) {
  // A chooser installed in the workspace hooks replaces the Qt dialogs altogether and gets the
  // filter in its original bar-separated form. The caller's choice number must be a FileChoice
  // value; anything other than kOpenMany or kSave falls to the dialog for opening one file.
  WorkspaceHooks& hooks = GetWorkspaceHooks();
  QStringList chosen;
  const auto kind = static_cast<WorkspaceHooks::FileChoice>(choice);
  if (hooks.chooseFiles) {
    chosen = hooks.chooseFiles(*this, title, filter, preset, kind);
  } else if (kind == WorkspaceHooks::kOpenMany) {
    chosen = QFileDialog::getOpenFileNames(this, title, preset, DesktopFilter(filter));
  } else if (kind == WorkspaceHooks::kSave) {
    chosen << QFileDialog::getSaveFileName(this, title, preset, DesktopFilter(filter));
  } else {
    chosen << QFileDialog::getOpenFileName(this, title, preset, DesktopFilter(filter));
  }
  // A cancelled dialog for one file returns an empty string, which was added as an entry. Removing
  // it makes a cancel look the same in all branches: an empty list and an empty result. The
  // caller's list is overwritten even then.
  chosen.removeAll(QString());
  if (many) *many = chosen;
  return chosen.isEmpty() ? QString() : chosen.front();
}

// ---- Documents commands ----

void WorkspaceWindow::mnuFileDocOpen_Click() {
  // Opens the file without attaching it to the database, and puts it on the list of recent
  // documents.
  const QString file = AskFile(GetMessageText(1163, QStringLiteral("Select Document To Open")), DocumentFilter(), QString(),
                               WorkspaceHooks::kOpenOne);
  if (file.isEmpty()) return;
  ShowTable(file, QString(), false, QString());
  // Has to come before the next line, which uses oMRUDOCS without testing it.
  EnsureRecentLists();
  oMRUDOCS->Add(file, file);
  UpdateAllMRUs();
}

void WorkspaceWindow::mnuFileDocAttach_Click() {
  if (!Attachments) return;
  QStringList files;
  AskFile(GetMessageText(1122, QStringLiteral("Select Document(s) To Attach")), DocumentFilter(), FolderPart(dbFullName),
          WorkspaceHooks::kOpenMany, &files);
  if (files.isEmpty()) return;
  const QString already = GetMessageText(1221, QStringLiteral(" is already attached."));
  for (const QString& path : files) {
    // The path is cleaned before the test so that another spelling of it is recognised:
    // "/data/./a.pdf" is looked up as "/data/a.pdf".
    if (Attachments->IsAttachment(QDir::cleanPath(path))) {
      // A single file that is already attached only needs a notice. Among several, OK skips this
      // one and goes on, while Cancel stops the rest. Files attached before the Cancel stay
      // attached, and since the loop is left by break the list is still reloaded.
      if (files.size() == 1) {
        ShowMessage(path + already, vbInformation);
        break;
      }
      if (CurrentMessageSink().Show(path + already, vbOKCancel | vbQuestion, QStringLiteral("Confirm")) == vbCancel) break;
      continue;
    }
    // The script line is written only after a successful Attach, so a recorded macro does not
    // repeat an attachment that failed.
    if (Attachments->Attach(path, false) && bMacroRecording)
      RecordScriptLine(QStringLiteral("tlm.AttachDocument ") + ScriptStringLiteral(QDir::cleanPath(path)));
  }
  LoadAListView();
  Form_ResizeEX();
}

void WorkspaceWindow::mnuFileDocDetach_Click() {
  // The paths are taken before the question and the reload, both of which could change the
  // selection. Nothing here looks at the files, so missing files and web documents can be detached
  // as well.
  const QStringList docs = SelectedDocuments();
  if (docs.isEmpty() || !Attachments) return;
  if (Confirm(GetMessageText(1124, QStringLiteral("Are you sure that you would like to detach the select items?"))) != vbYes)
    return;
  for (const QString& path : docs) {
    Attachments->Detach(path);
    if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.DetachDocument ") + ScriptStringLiteral(path));
  }
  LoadAListView();
  Form_ResizeEX();
}

void WorkspaceWindow::mnuFileDocDelete_Click() {
  // Needs no Attachments object, unlike Detach: the files are deleted in any case and the
  // attachments dropped only when there are some to drop.
  const QStringList docs = SelectedDocuments();
  if (docs.isEmpty()) return;
  const QString prompt =
      docs.size() == 1
          ? GetMessageText(1225, QStringLiteral("Are you sure that you would like to delete ")) + docs.front() + QLatin1Char('?')
          : GetMessageText(1226, QStringLiteral("Are you sure that you would like to delete the selected documents?"));
  if (Confirm(prompt) != vbYes) return;
  // Restored by hand at the end, so an early return added to this stretch would leave the wait
  // cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  UpdateStatus(GetMessageText(1138, QStringLiteral("Deleting documents(s)...")), std::nullopt, std::nullopt, true);
  for (const QString& path : docs) {
    // The tab is closed first so that it does not go on showing, or holding open, a file that is
    // being deleted.
    CloseTable(path, true);
    UpdateStatus(path, std::nullopt, std::nullopt, true);
    // A web document has no local file to delete; for it the command comes down to closing and
    // detaching.
    if (!IsWebDocument(path)) DeleteToRecycleBin(path);
    // The document is gone on request: its attachment goes with it.
    if (Attachments) Attachments->Detach(path);
  }
  LoadAListView();
  Form_ResizeEX();
  QApplication::restoreOverrideCursor();
  UpdateStatus(QString(), QString(), std::nullopt, true);
}

void WorkspaceWindow::mnuFileDocRename_Click() {
  const QList<QTreeWidgetItem*> selected = lvAttachments->selectedItems();
  if (selected.size() != 1) return;
  QTreeWidgetItem* item = selected.front();
  const QString path = DocPath(item);
  // An open tab is found by its path as key, so renaming the file underneath would leave the tab
  // under a name that no longer exists.
  if (BrowserTables && BrowserTables->KeyExists(path)) {
    ShowMessage(GetMessageText(1223, QStringLiteral("Document must be closed before it can be renamed")), vbCritical);
    return;
  }
  if (IsWebDocument(path)) return;
  // Has to be set before the editor opens: the itemChanged handler compares against it to
  // recognise the edit, then calls lvAttachments_AfterLabelEdit, which clears it.
  docRenameFrom_ = path;
  lvAttachments->editItem(item, 0);
}

bool WorkspaceWindow::lvAttachments_AfterLabelEdit(QTreeWidgetItem* item, const QString& newName) {
  // Although the row already shows the new name, its key still holds the old path, so that is
  // where the file to rename is read from. Returning false tells the itemChanged handler to put
  // the old name back.
  const QString oldPath = DocPath(item);
  // Cleared before any check, so that after a refusal too, later changes to the row are not taken
  // for a rename.
  docRenameFrom_.clear();
  // A slash would turn the rename into a move: "old/a.pdf" would point into a subfolder.
  if (oldPath.isEmpty() || newName.isEmpty() || newName.contains(QLatin1Char('/'))) return false;
  const QString newPath = JoinPath(FolderPart(oldPath), newName);
  // Changing "report.doc" to "report.pdf" is refused, because the extension would then no longer
  // match the contents.
  if (FileExtension(newName) != FileExtension(FileNamePart(oldPath))) {
    ShowMessage(GetMessageText(1224, QStringLiteral("You may not change the file type")), vbCritical);
    return false;
  }
  if (QFileInfo::exists(newPath)) {
    ShowMessage(GetMessageText(1222, QStringLiteral("File already exists")), vbCritical);
    return false;
  }
  // Noted before the file is renamed; lvAttachments_KeyUp measures its quiet time from here.
  docRenameEndedMs_ = SteadyMs();
  if (!QFile::rename(oldPath, newPath)) return false;
  {
    // Key, tooltip and text must all move to the new path, or later commands on this row would
    // look for the old file. Signals are blocked because each of these calls changes the item. The
    // block ends with the braces.
    const QSignalBlocker block(lvAttachments);
    item->setData(0, kItemKeyRole, QStringLiteral("Doc=") + newPath);
    item->setToolTip(0, newPath);
    item->setText(0, newName);
  }
  // Reached only once the file itself has been renamed, so a failed rename leaves the attachment
  // pointing at the file that still exists.
  if (Attachments) Attachments->Rename(oldPath, newPath);
  return true;
}

void WorkspaceWindow::mnuFileDocOpenSelected_Click() {
  for (const QString& path : SelectedDocuments()) {
    // Looked up again on each pass, since showing the previous document may have changed the
    // selected tab. If the path is the selected tab's own, compared without regard to letter case,
    // it is hidden and shown again instead of going through ShowTable.
    const clsBrowseTable* current = SelectedBrowserTable();
    if (current && current->key.compare(path, Qt::CaseInsensitive) == 0 && BrowserTables) {
      BrowserTables->Hide(path);
      BrowserTables->Show(path);
    } else {
      ShowTable(path, QString(), false, QString());
    }
  }
}

void WorkspaceWindow::mnuFileDocOpenSelectedNewWindow_Click() {
  for (const QString& path : SelectedDocuments()) {
    // The tab is closed before the document is handed to ShellOpen, so that it is not open in both
    // places.
    CloseTable(path, true);
    ShellOpen(path);
  }
}

void WorkspaceWindow::mnuAttachPopupClose_Click() {
  for (const QString& path : SelectedDocuments()) CloseTable(path, true);
}

void WorkspaceWindow::mnuFileDocCloseAll_Click() { CloseAllDocuments(false, QString()); }

// ---- New documents ----

QString WorkspaceWindow::mnuFileDocNewWord_Click() {
  // Returns the path of the new document, or an empty string when nothing was made. The file is
  // written before it is attached, and attached before the list is reloaded, since each step
  // relies on the one before.
  if (!bDBOpen || !Attachments) return QString();
  const QString name = UniqueFileName(JoinPath(FolderPart(dbFullName), QStringLiteral("Document.rtf")));
  if (!WriteBlankDocument(name)) {
    ShowMessage(GetMessageText(981, QStringLiteral("Error writing ")) + name, vbCritical);
    return QString();
  }
  Attachments->Attach(name, false);
  if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.AttachNewWordDocument"));
  LoadAListView();
  Form_ResizeEX();
  ShowTable(name, QString(), false, QString());
  return name;
}

QString WorkspaceWindow::mnuFileDocNewExcel_Click() {
  if (!bDBOpen || !Attachments) return QString();
  const QString name = UniqueFileName(JoinPath(FolderPart(dbFullName), QStringLiteral("Book1.xlsx")));
  XLApplication app;
  const std::shared_ptr<XLWorkbook> book = app.AddWorkbook(1);
  QString error;
  // A missing workbook and a failed save share one message; the error text is added on its own
  // paragraph only when there is one.
  if (!book || !book->SaveAs(name, &error)) {
    ShowMessage(GetMessageText(521, QStringLiteral("Unable to start Excel")) + (error.isEmpty() ? QString() : QStringLiteral("\n\n") + error),
                vbCritical);
    return QString();
  }
  Attachments->Attach(name, false);
  if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.AttachNewExcelDocument"));
  LoadAListView();
  Form_ResizeEX();
  ShowTable(name, QString(), false, QString());
  return name;
}

bool WorkspaceWindow::NewWordMailMergeDocument(const QString& DocType) {
  if (!bDBOpen || !Attachments || DocType.isEmpty()) return false;
  SetCurrentTabKey();
  const QString target = UniqueFileName(JoinPath(FolderPart(dbFullName), DocType + QStringLiteral(".odt")));
  if (target.isEmpty()) return false;
  // A DocType of "Letter" would copy "MailMergeLetterTemplate.odt" from the program folder to
  // "Letter.odt" beside the database, or to another free name if that one is taken. The copy is
  // attached but not opened.
  const QString templ = JoinPath(ProgramFolder, QStringLiteral("MailMerge") + DocType + QStringLiteral("Template.odt"));
  // Nothing is attached, and nothing recorded, when the template cannot be copied.
  if (!FileExists(templ) || !QFile::copy(templ, target)) return false;
  if (!Attachments->Attach(target, false)) return false;
  if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.AttachMailMergeDocument ") + ScriptStringLiteral(DocType));
  LoadAListView();
  Form_ResizeEX();
  return true;
}

QString WorkspaceWindow::mnuFileDocNewMM_Click() {
  if (!bDBOpen || !Attachments) return QString();
  std::unique_ptr<DialogForm> form = tl::NewFormByName(QStringLiteral("frmMergeNew"));
  if (!form) return QString();  // a build without the mail merge's windows
  // The dialog answers through these shared variables rather than a return value. They are cleared
  // first so that the answers of an earlier dialog are not taken for this one's.
  mm::MergeTemplateResult.clear();
  PickedTables.clear();
  PickedTableCount = 0;
  bDialogCancelled = false;
  if (!form->Initialize({ObjectVariant(oConn), Variant(QString()), WidgetVariant(this)})) return QString();
  // exec() runs its own event loop, during which this window may be destroyed. The guarded pointer
  // then turns null, and it is tested before any member is used again.
  const QPointer<WorkspaceWindow> self(this);
  form->setParent(this, form->windowFlags() | Qt::Dialog);
  PositionForm(form.get(), 0, this);
  form->exec();
  form.reset();
  if (!self || bDialogCancelled || mm::MergeTemplateResult.isEmpty()) return QString();
  // "@templates" is a reserved answer and not a file: the user asked for the templates window, so
  // no document is made.
  if (mm::MergeTemplateResult == QLatin1String("@templates")) {
    DoForm(QStringLiteral("frmMergeTemplates"), std::nullopt, true);
    return QString();
  }
  // The answers are read from index 1 to 4 and entry 0 is not used, so four picks need a list of
  // at least five entries.
  if (PickedTableCount < 4 || PickedTables.size() < 5) return QString();
  const QString target = UniqueFileName(JoinPath(FolderPart(dbFullName), QStringLiteral("Mail Merge Document.odt")));
  const QString failed =
      QStringLiteral("Unable to create a new mail merge document. Make sure all mail merge templates are closed.");
  if (target.isEmpty() || !QFile::copy(mm::MergeTemplateResult, target)) {
    ShowMessage(failed, vbCritical);
    return QString();
  }
  // The copy of a read-only installed template must be the user's to change.
  QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
  // The choices go into the document's own block at once, so they are kept even when the
  // mail-merge window is closed without saving.
  mm::clsTLMailMerge merge;
  auto doc = std::make_shared<mm::OdtDocument>();
  // Init runs only if the copy could be opened. Either failure skips the choices below and leads
  // to the clean-up.
  bool written = doc->Open(target) && merge.Init(oConn, doc);
  if (written) {
    // The picks come in pairs: 1 and 2 are the table and ID column of the recipients, 3 and 4
    // those of the data. They reach the file only with Save.
    mm::clsTLMailMerge::SetCollectionItemValue(merge.RecipientVariables, QStringLiteral("Table"), PickedTables[1]);
    mm::clsTLMailMerge::SetCollectionItemValue(merge.RecipientVariables, QStringLiteral("ID Column"), PickedTables[2]);
    mm::clsTLMailMerge::SetCollectionItemValue(merge.DataVariables, QStringLiteral("Table"), PickedTables[3]);
    mm::clsTLMailMerge::SetCollectionItemValue(merge.DataVariables, QStringLiteral("ID Column"), PickedTables[4]);
    written = merge.Save();
  }
  if (!written) {
    // The copy is of no use without its choices, so it is removed and leaves no stray document
    // beside the database. The same is done below when attaching fails.
    QFile::remove(target);
    ShowMessage(failed + (merge.txtError.isEmpty() ? QString() : QStringLiteral("\n\n") + merge.txtError), vbCritical);
    return QString();
  }
  if (!Attachments->Attach(target, false)) {
    QFile::remove(target);
    ShowMessage(failed, vbCritical);
    return QString();
  }
  LoadAListView();
  Form_ResizeEX();
  ShowTable(target, QString(), false, QString());
  return target;
}

void WorkspaceWindow::ShowMM(const QString& tblName) {
  if (!BrowserTables) EnsureBrowserTables();
  if (!BrowserTables->IsMailMergeDocument(tblName)) return;
  // One window per document: if a merge window for the same BrowserKey exists, it is brought to
  // the front and no second one is made.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("frmMergeMail") && w->property("BrowserKey").toString() == tblName) {
      w->show();
      w->raise();
      w->activateWindow();
      return;
    }
  }
  // The registry's own factory: the window is not one of the main window's dialogs by command.
  std::unique_ptr<DialogForm> form = tl::NewFormByName(QStringLiteral("frmMergeMail"));
  if (!form || !form->Initialize({ObjectVariant(oConn), Variant(tblName), WidgetVariant(this)})) return;
  // Until here the unique_ptr deletes the form if Initialize fails. From now on Qt owns it: it
  // goes when it is closed or when its parent window is destroyed.
  DialogForm* shown = form.release();
  // The flags are passed along because setParent with only a parent clears the window flags and
  // would embed the form in the main window.
  shown->setParent(this, shown->windowFlags());
  shown->setAttribute(Qt::WA_DeleteOnClose);
  PositionForm(shown, 0, this);
  shown->show();
}

// ---- Database archives ----

void WorkspaceWindow::mnuToolsArchiveDB_Click() {
  if (!bDBOpen) return;
  // The proposal is never the database itself: its extension becomes ".cab".
  QString proposal = FolderPart(dbFullName) + FileBaseName(dbFullName) + QStringLiteral(".cab");
  // A connection string names no folder or file, so the proposal moves to the user's data folder
  // under a fixed name.
  if (svIsConnectionString(dbFullName, false)) proposal = JoinPath(UserDataFolder(), QStringLiteral("Database.cab"));
  const QString cab = AskFile(GetMessageText(1177, QStringLiteral("Archive Database File To")),
                              GetMessageText(1178, QStringLiteral("Database Archives (*.cab)|*.cab|All Files (*.*)|*.*")), proposal,
                              WorkspaceHooks::kSave);
  if (cab.isEmpty()) return;
  // ArchiveDatabase reports its own failures, so nothing more is said here.
  if (!ArchiveDatabase(cab)) return;
  if (Confirm(GetMessageText(1180, QStringLiteral("Database Archived To:")) + QStringLiteral("\n\n") + cab + QStringLiteral("\n\n") +
              GetMessageText(1181, QStringLiteral("Would you like to explore this folder?"))) == vbYes)
    ShowTable(FolderPart(cab), GetMessageText(1196, QStringLiteral("Database Folder")), false, QStringLiteral("folder"));
}

bool WorkspaceWindow::ArchiveDatabase(const QString& cabPath) {
  // Collects a copy of the database, the attached files that can be found and a marker file, packs
  // them, and then reads the archive back. True means that the archive lists exactly as many files
  // as were handed over.
  if (!bDBOpen || cabPath.isEmpty()) return false;
  const bool isFile = !svIsConnectionString(dbFullName, false);
  const QStringList docs = Attachments ? Attachments->Attachments() : QStringList();
  // The target is never the database or one of its documents.
  auto same = [](const QString& a, const QString& b) {
    // Both sides are made absolute, so a relative path and a full one to the same file compare
    // equal.
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
  };
  bool refused = isFile && same(cabPath, dbFullName);
  for (const QString& d : docs) refused = refused || (!IsWebDocument(d) && same(cabPath, d));
  if (refused) {
    ShowMessage(GetMessageText(-1, QStringLiteral("The archive cannot be written over the database or one of its documents: ")) +
                    cabPath,
                vbCritical);
    return false;
  }

  ShowStatus(GetMessageText(1179, QStringLiteral("Archiving ")) + dbName, GetMessageText(531, QStringLiteral("Please Wait...")));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor takes down the status and the wait cursor on each return below, whether the
  // archive succeeded or not.
  struct Done {
    ~Done() {
      HideStatus(QString(), false);
      QApplication::restoreOverrideCursor();
    }
  } done;

  // The folder and its contents are removed when this object goes out of scope. It therefore has
  // to outlive MakeArchive, which reads the database copy and the marker from it.
  QTemporaryDir work(JoinPath(TempFolder.isEmpty() ? QDir::tempPath() : TempFolder, QStringLiteral("svArchive-XXXXXX")));
  if (!work.isValid()) {
    ShowMessage(GetMessageText(925, QStringLiteral("Unable to create temporary file")), vbCritical);
    return false;
  }
  // Entry 0 is an empty placeholder and the files start at index 1, so the vector's size is one
  // more than the number of files. That is why expected is counted separately.
  std::vector<QString> files{QString()};
  int expected = 0;
  if (isFile && FileExists(dbFullName)) {
    // The archived copy of the database lists its documents by their bare names; the live
    // database is left as it is.
    const QString copy = JoinPath(work.path(), FileNamePart(dbFullName));
    bool copied = false;
    // For an SQLite connection the copy is made by the database engine, which gives a consistent
    // snapshot even when recent changes are still in a write-ahead log; copying the file alone
    // could miss them. VACUUM INTO needs a target that does not exist or is empty, which the new
    // folder provides, and it fails inside an open transaction. Without an SQLite handle the file
    // is simply copied.
    if (sqlite3* db = oConn ? ado::SqliteHandle(*oConn) : nullptr) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &stmt, nullptr) == SQLITE_OK) {
        const QByteArray target = copy.toUtf8();
        sqlite3_bind_text(stmt, 1, target.constData(), static_cast<int>(target.size()), SQLITE_TRANSIENT);
        // The statement yields no rows, so SQLITE_DONE on the first step means that the whole copy
        // was written.
        copied = sqlite3_step(stmt) == SQLITE_DONE;
      }
      // Also right when the prepare failed: finalizing a null statement does nothing.
      sqlite3_finalize(stmt);
      if (!copied) LastErrorText = QString::fromUtf8(sqlite3_errmsg(db));
      if (copied && Attachments) {
        // The copy gets a connection of its own, so the changes to its attachment list do not
        // touch the live one. If it cannot be opened, the copy counts as failed.
        std::shared_ptr<ado::Connection> c = svOpenDB(copy);
        if (!c) {
          copied = false;
        } else {
          clsDocumentAttachments archived;
          archived.Init(c, work.path());
          archived.MakeAttachmentsLocal(false);
          // Closed before the copy is packed, so that no connection is still working on the file
          // when MakeArchive reads it.
          svCloseDB(c);
        }
      }
    } else {
      copied = QFile::copy(dbFullName, copy);
    }
    if (!copied) {
      ShowMessage(GetMessageText(-1, QStringLiteral("Unable to copy the database for the archive: ")) + LastErrorText, vbCritical);
      return false;
    }
    files.push_back(copy);
    ++expected;
  }
  for (const QString& d : docs) {
    // Web documents and files not found just now are left out of both the list and the count, so a
    // missing attachment does not make the whole archive fail.
    if (IsWebDocument(d) || !FileExists(d)) continue;
    files.push_back(d);
    ++expected;
  }
  const QString marker = JoinPath(work.path(), ArchiveManifestName());
  WriteTextFile(marker, QStringLiteral("svArchive"), false, QString(), false);
  // The marker is counted only if it was really written; without it the archive is still made.
  if (FileExists(marker)) {
    files.push_back(marker);
    ++expected;
  }
  MakeArchive(cabPath, files);
  // The cabinet counts only when it can be read back with every file in it.
  const CountFirstArray listing = FileExists(cabPath) ? ListArchive(cabPath) : CountFirstArray{Variant(0)};
  // The first element of the listing is the number of files. With a database file, two attachments
  // found, one missing and one on the web, expected is 1 + 2 + 1 for the marker = 4, and any other
  // count is reported as a failure.
  const int n = listing.empty() ? 0 : static_cast<int>(listing[0].ToDouble());
  if (n != expected) {
    ShowMessage(GetMessageText(-1, QStringLiteral("The archive could not be made: ")) + cabPath, vbCritical);
    return false;
  }
  return true;
}

void WorkspaceWindow::mnuToolsArchiveExtract_Click() {
  // Only lists the archive's contents in a window; nothing is unpacked at this point. The folder
  // of the archive is passed to the form along with its path.
  const QString cab = AskFile(GetMessageText(1182, QStringLiteral("Select Database Archive To Open")),
                              GetMessageText(1178, QStringLiteral("Database Archives (*.cab)|*.cab|All Files (*.*)|*.*")),
                              FolderPart(dbFullName), WorkspaceHooks::kOpenOne);
  if (cab.isEmpty()) return;
  const CountFirstArray listing = ListArchive(cab);
  auto* form = new frmArchive(this);
  form->cabFile = cab;
  form->fldr = FolderPart(cab);
  form->FillGrid(listing);
  form->framGrid->setTitle(GetMessageText(1185, QStringLiteral("Contents Of ")) + cab);
  form->setWindowTitle(GetMessageText(1185, QStringLiteral("Contents Of ")) + cab);
  form->show();
}

void WorkspaceWindow::OpenDatabaseFrom(const QString& folder) {
  // The folder is only where the dialog starts; the user may pick a database anywhere. A cancel
  // gives an empty path and leaves the current database as it is.
  const QString file = AskFile(GetMessageText(-1, QStringLiteral("Open Database")),
                               QStringLiteral("Databases (*.db *.sqlite *.sqlite3 *.mdb *.accdb)|*.db;*.sqlite;*.sqlite3;*.mdb;*.accdb|"
                                              "All Files (*.*)|*.*"),
                               folder, WorkspaceHooks::kOpenOne);
  if (!file.isEmpty()) OpenDBForm(file);
}

// ---- Explore ----

void WorkspaceWindow::mnuToolsExploreDB_Click() {
  // A database reached through a connection string has no folder to show.
  if (!bDBOpen || svIsConnectionString(dbFullName, false)) return;
  ShowTable(FolderPart(dbFullName), GetMessageText(1196, QStringLiteral("Database Folder")), false, QStringLiteral("mdbfolder"));
}

void WorkspaceWindow::mnuToolsExploreMyDocs_Click() {
  QString docs = SpecialFolderPath(5);
  // Falls back to the home folder when the documents folder does not exist or is not a folder.
  if (!QFileInfo(docs).isDir()) docs = QDir::homePath() + QLatin1Char('/');
  ShowTable(docs, GetMessageText(592, QStringLiteral("My Documents")), false, QStringLiteral("mydocs"));
}

void WorkspaceWindow::mnuToolsExploreMyComputer_Click() {
  // A reserved name and not a path, so the type code is passed explicitly. The same goes for
  // "@home" in the next command.
  ShowTable(QStringLiteral("My Computer"), GetMessageText(-1, QStringLiteral("My Computer")), false, QStringLiteral("exp"));
}

void WorkspaceWindow::mnuToolsExploreWeb_Click() {
  ShowTable(QStringLiteral("@home"), GetMessageText(1199, QStringLiteral("Web")), false, QStringLiteral("htmdoc"));
}

// ---- Table properties ----

void WorkspaceWindow::ShowTableProperties(const QStringList& tables) {
  // The connection is tested as well as the flag because it is handed on to the properties
  // windows.
  if (!bDBOpen || !oConn) return;
  ShowTablePropertiesWindows(dbFullName, oConn, tables);
}

}  // namespace tl
