/*
 * Carries out the table list's delete, duplicate, rename and create commands on the window's
 * connection, and keeps what hangs on a table's name in step: open tabs, folder entries, saved
 * layouts, the recorded macro and the audit trail. Delete and duplicate first copy the selected
 * names and then work through those strings, because the list changes underneath them. Rename runs
 * in two halves joined by a property on the list: RenameSelectedTable marks the table and opens
 * the editor, and the handlers connected by WireListRename pass the typed text to RenameListTable.
 * RegisterExplorerTableCommands ties the commands to their menu names.
 */
#include "workspace/explorer/ExplorerTableCommands.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QTabBar>
#include <QTreeWidget>

#include "analysis/common/AnalysisOutput.h"
#include "audit/clsAuditTrail.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shared/TextChecks.h"
#include "shared/TextParse.h"
#include "shared/ui/FormsHelpers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/explorer/TableListEntries.h"
#include "workspace/folders/FolderHooks.h"
#include "workspace/folders/clsFolders.h"
#include "workspace/results/frmBrowseTable.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"
#include "workspace/tabs/clsTableView.h"
#include "data/table/clsADOTable.h"

namespace tl {

namespace {

// Property on the list that holds the name of the table being edited in place. Empty means no
// rename is under way, and the itemChanged handler then ignores the change.
const char kRenamingProperty[] = "tlRenamingTable";

QString Quoted(const QString& s) { return ScriptStringLiteral(s); }

// Only shows the message; the caller must still return by itself.
void ReadOnlyRefusal() {
  ShowMessage(GetMessageText(-1, QStringLiteral("Operation not allowed. Database is open in read-only mode. See Tools -> "
                                                "Options -> Current Database for more information.")),
              vbCritical);
}

bool ConfirmTableCommand(const QString& question) {
  return CurrentMessageSink().Show(question, vbYesNo | vbQuestion, GetMessageText(450, QStringLiteral("Confirm"))) == vbYes;
}

void ShowLastError() {
  ShowLastErrorMessage();
}

// Reads the kind from the item's key, not its text: "Table=Orders" gives "Table". A null item is
// treated as an empty key.
QString ItemKind(const QTreeWidgetItem* item) {
  QString kind, name;
  SplitPair(item ? item->data(0, kItemKeyRole).toString() : QString(), QStringLiteral("="), kind, name);
  return kind;
}

// The name in the key, which still holds the old name while the displayed text has already been
// edited. Finding an item in the middle of a rename depends on that difference.
QString ItemName(const QTreeWidgetItem* item) {
  QString kind, name;
  SplitPair(item ? item->data(0, kItemKeyRole).toString() : QString(), QStringLiteral("="), kind, name);
  return name;
}

// With several items selected the current item is taken; with none selected the answer is null
// even if the list has a current item. Callers must check for null.
QTreeWidgetItem* SelectedListItem(QTreeWidget* list) {
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  if (selected.size() == 1) return selected.front();
  return selected.isEmpty() ? nullptr : list->currentItem();
}

// Selects the item now at row, pulled into the list's range. If rows 4 and 5 of six were deleted,
// four rows remain and row 4 becomes row 3; a row of -1 becomes 0. An empty list is left without a
// selection and does not take the focus.
void SelectRow(QTreeWidget* list, int row) {
  list->clearSelection();
  const int n = list->topLevelItemCount();
  if (n == 0) return;
  QTreeWidgetItem* item = list->topLevelItem(std::clamp(row, 0, n - 1));
  list->setCurrentItem(item);
  item->setSelected(true);
  list->scrollToItem(item);
  list->setFocus();
}

// The names of the n selected items in list order (up to the first missing one), and the list
// row of the first.
std::vector<QString> SelectedNames(QTreeWidget* list, int n, int& firstRow) {
  // Texts are copied rather than indexes kept, since removing or reloading items would make the
  // indexes point elsewhere. firstRow is written only while it is negative, so the caller must
  // pass it in as -1.
  std::vector<QString> names;
  for (int i = 1; i <= n; ++i) {
    const QModelIndex item = NthSelectedItem(list, i);
    if (!item.isValid()) break;
    if (firstRow < 0) firstRow = item.row();
    names.push_back(item.data(Qt::DisplayRole).toString());
  }
  return names;
}

// Override cursors stack in Qt, so each one set needs its own restore; the destructor does that on
// every way out of the command.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The list's in-place edit ends here: the edited text renames the table, or is put back.
void WireListRename(WorkspaceWindow& window) {
  QTreeWidget* list = window.ListView1;
  // The list is wired once in its lifetime. A second pair of connections would run the handlers
  // twice for one edit.
  if (list->property("tlRenameWired").toBool()) return;
  list->setProperty("tlRenameWired", true);
  QObject::connect(list, &QTreeWidget::itemChanged, &window, [&window, list](QTreeWidgetItem* item, int column) {
    const QString oldName = list->property(kRenamingProperty).toString();
    // itemChanged also fires for changes that are no rename, so the change must be to column 0 of
    // the very item that was marked, recognised by its key.
    if (column != 0 || oldName.isEmpty() || ItemName(item) != oldName) return;
    // Cleared before anything else is done, so that item changes made during the rename do not
    // enter this handler's work again.
    list->setProperty(kRenamingProperty, QString());
    const QString newName = item->text(0);
    if (newName == oldName) return;
    if (!RenameListTable(window, oldName, newName)) {
      // Signals are blocked while the old text is put back, so restoring it is not reported as
      // another change.
      const QSignalBlocker block(list);
      item->setText(0, oldName);
    }
  });
  // Any end of the edit (Enter, Esc, a click elsewhere): the Enter that ended it opens nothing.
  QObject::connect(list->itemDelegate(), &QAbstractItemDelegate::closeEditor, &window, [&window, list] {
    // The delegate commits the text before it closes the editor, so itemChanged has already used
    // the mark by now. After Esc nothing was committed, and this is where the mark goes away.
    list->setProperty(kRenamingProperty, QString());
    window.ListRenameEnded();
  });
}

}  // namespace

int DeleteSelectedTables(WorkspaceWindow& w) {
  if (!w.oConn) return 0;
  // Asked once for the connection, without a table name, so a refusal comes before the question
  // and covers the whole selection.
  if (svIsReadOnlyTable(w.oConn, QString())) {
    ReadOnlyRefusal();
    return 0;
  }
  const int n = SelectedItemCount(w.ListView1);
  if (n == 0) return 0;
  const QString question =
      n == 1 ? GetMessageText(1136, QStringLiteral("Are you sure that you would like to delete table ")) +
                   NthSelectedItem(w.ListView1, 1).data(Qt::DisplayRole).toString() + QLatin1Char('?')
             : GetMessageText(1137, QStringLiteral("Are you sure that you would like to delete the selected tables?"));
  if (!ConfirmTableCommand(question)) return 0;

  // Set only after the user has answered, so the question is shown with the normal cursor.
  WaitCursor wait;
  w.UpdateStatus(GetMessageText(1138, QStringLiteral("Deleting table(s)...")), std::nullopt, std::nullopt, true);
  int firstRow = -1;
  const std::vector<QString> names = SelectedNames(w.ListView1, n, firstRow);
  clsTableView view;
  view.Init(w.oConn);
  bool reload = false;
  int dropped = 0;
  for (const QString& name : names) {
    // Must be asked before the drop, while the database still knows the object.
    const bool isView = svIsView(w.oConn, name);
    // The table's tab is closed before the drop is tried.
    w.CloseTable(name, true);
    w.UpdateStatus(name, std::nullopt, std::nullopt, true);
    // A table that could not be dropped (the failure was shown) keeps everything it had.
    if (!svDropTable(w.oConn, name, true)) continue;
    ++dropped;
    // One dropped view is enough to have the whole list loaded again at the end; otherwise the
    // items are taken out one by one and a neighbouring row is selected.
    reload = reload || isView;
    if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.DropTable ") + Quoted(name));
    view.Remove(name);
    if (w.Folders) w.Folders->RemoveItem(name);
    RemoveItemByText(w.ListView1, name);
  }
  if (reload)
    w.LoadListView(CurrentFolderName);
  else
    SelectRow(w.ListView1, firstRow);
  w.SetStatusBarPanes(QString(), QString());
  w.UpdateMDBFileSize();
  return dropped;
}

int DuplicateSelectedTables(WorkspaceWindow& w) {
  if (!w.oConn) return 0;
  const int n = SelectedItemCount(w.ListView1);
  if (n == 0) return 0;
  // A single table is copied without asking. For three the question reads "... duplicate all 3
  // tables?".
  if (n > 1 && !ConfirmTableCommand(GetMessageText(1139, QStringLiteral("Are you sure that you would like to duplicate all ")) +
                        QString::number(n) + GetMessageText(1140, QStringLiteral(" tables?"))))
    return 0;
  WaitCursor wait;
  w.UpdateStatus(GetMessageText(1141, QStringLiteral("Duplicating table(s)...")), std::nullopt, std::nullopt, true);
  // Lets the status text and the wait cursor appear before the first copy, which keeps the
  // user-interface thread busy.
  QCoreApplication::processEvents();
  int firstRow = -1;
  const std::vector<QString> names = SelectedNames(w.ListView1, n, firstRow);
  int made = 0;
  for (const QString& name : names) {
    // Put in place with its audit row and filed in the current folder in one step; the macro
    // gets the command's own line, whose replay files the copy the same way.
    const QString copy = DuplicateTableRecorded(w.oConn, name, [&w](const QString& t) { (void)FileInFolder(w.Folders, t); });
    if (copy.isEmpty()) {
      ShowLastError();
      // The first failure ends the run. Copies made before it stay and are counted, and the list
      // is still reloaded below to show them.
      break;
    }
    ++made;
    ResultTableName = copy;
    // The line names the source table, not the copy.
    if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.DuplicateTable ") + Quoted(name));
    QCoreApplication::processEvents();
  }
  w.LoadListViewForFolder(CurrentFolderName);
  SelectRow(w.ListView1, firstRow);
  w.SetStatusBarPanes(QString(), std::nullopt);
  w.UpdateMDBFileSize();
  return made;
}

bool RenameSelectedTable(WorkspaceWindow& w) {
  w.SetCurrentTabKey();
  QTreeWidgetItem* item = SelectedListItem(w.ListView1);
  if (!item || !w.oConn) return false;
  // The item's own table decides, not whatever tab happens to be selected.
  if (svIsReadOnlyTable(w.oConn, ItemName(item))) {
    ReadOnlyRefusal();
    return false;
  }
  // Views and procedures both carry keys beginning with "View=", so both are refused here.
  if (ItemKind(item) != QLatin1String("Table")) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Only tables can be renamed")), vbCritical);
    return false;
  }
  WireListRename(w);
  w.ListView1->setFocus();
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  // Set after the flags and before the editor opens. Changing the flags emits itemChanged itself;
  // with the mark already set, the handler would take that for the end of the edit and clear it,
  // and the typed name would then be ignored.
  w.ListView1->setProperty(kRenamingProperty, ItemName(item));
  w.ListView1->editItem(item, 0);
  return true;
}

bool RenameListTable(WorkspaceWindow& w, const QString& oldName, const QString& newName) {
  // Reports the end of the rename on every return below, refusals included, so no path has to
  // remember it.
  struct EndEdit {
    WorkspaceWindow& w;
    ~EndEdit() { w.ListRenameEnded(); }
  } endEdit{w};
  // Searched by key, because the item's text may already be the new name.
  QTreeWidgetItem* item = nullptr;
  for (int i = 0; i < w.ListView1->topLevelItemCount() && !item; ++i)
    if (ItemName(w.ListView1->topLevelItem(i)) == oldName) item = w.ListView1->topLevelItem(i);
  if (!item || ItemKind(item) != QLatin1String("Table") || !w.oConn) return false;
  if (svIsReadOnlyTable(w.oConn, oldName)) {
    ReadOnlyRefusal();
    return false;
  }
  if (!IsLegalFileName(newName)) {
    ShowMessage(GetMessageText(1110, QStringLiteral("Name contains illegal characters")));
    return false;
  }
  clsBrowseTable* tab = w.BrowserTables ? w.BrowserTables->GetBrowserByKey(oldName) : nullptr;
  // Comes before the database rename, so both outcomes must refresh the tab: a failure under the
  // old name, a success once Table1 carries the new one.
  if (tab) tab->Detach();
  if (!svRenameTable(w.oConn, oldName, newName)) {
    ShowMessage(GetMessageText(1111, QStringLiteral("Unable to rename table: ")) + LastErrorText, vbCritical);
    // The tab shows the table again under its old name.
    if (tab) tab->Refresh(false);
    return false;
  }
  if (bMacroRecording) RecordScriptLine(QStringLiteral("tlm.RenameTable ") + Quoted(oldName) + QStringLiteral(", ") + Quoted(newName));
  // The cast yields null when oAuditTrail is unset or of another type, and the rename then goes
  // unrecorded in the trail.
  if (auto trail = std::dynamic_pointer_cast<audit::clsAuditTrail>(oAuditTrail)) trail->RenameTable(oldName, newName);
  // The key has to change along with the text: ItemName reads it, and the next rename would
  // otherwise look for the old name.
  item->setData(0, kItemKeyRole, QStringLiteral("Table=") + newName);
  {
    const QSignalBlocker block(w.ListView1);
    item->setText(0, newName);
    item->setToolTip(0, newName);
  }
  if (w.Folders) w.Folders->RenameItem(oldName, newName);
  clsTableView view;
  view.Init(w.oConn);
  view.RenameTable(oldName, newName);
  for (int i = 0; i < w.TabStrip1->count(); ++i) {
    if (w.TabKey(i) != oldName) continue;
    w.TabStrip1->setTabText(i, newName);
    w.TabStrip1->setTabData(i, newName);
    break;
  }
  if (tab) {
    // The new name is set before Refresh, and the collection's key moves last, since the tab was
    // found there under oldName.
    if (tab->Table1) tab->Table1->TableName = newName;
    tab->Refresh(false);
    w.BrowserTables->RenameKey(oldName, newName);
  }
  return true;
}

QString NewEmptyTable(WorkspaceWindow& w) {
  if (!w.oConn) return QString();
  const QString name = svUniqueTableName(w.oConn, QString(), QStringLiteral("NewTable"));
  // The brackets let a generated name such as NewTable(1) stand in the statement despite its
  // parentheses.
  if (!svExecSQL(w.oConn, QStringLiteral("CREATE TABLE [") + name + QStringLiteral("] ([ID] COUNTER)"), false)) {
    ShowLastError();
    return QString();
  }
  ResultTableName = name;
  w.ShowResultTable(name, true);
  return name;
}

void RegisterExplorerTableCommands() {
  // Adapts a command on a workspace to the handler signature: the int is dropped, and a window
  // without a workspace makes the command do nothing.
  const auto on = [](auto command) {
    return [command](frmMain& window, int) {
      if (WorkspaceWindow* w = WorkspaceOf(&window)) command(*w);
    };
  };
  RegisterMenuHandler(QStringLiteral("mnuEditDelete"), on([](WorkspaceWindow& w) { DeleteSelectedTables(w); }));
  RegisterMenuHandler(QStringLiteral("mnuEditDuplicateTables"), on([](WorkspaceWindow& w) { DuplicateSelectedTables(w); }));
  RegisterMenuHandler(QStringLiteral("mnuEditRename"), on([](WorkspaceWindow& w) { RenameSelectedTable(w); }));
  // Open Selected Table(s) In New Window(s): each in a stand-alone window of its own.
  RegisterMenuHandler(QStringLiteral("mnuEditNewWindow"), on([](WorkspaceWindow& w) {
    const int n = SelectedItemCount(w.ListView1);
    // All names are gathered before the first window opens, so a change of selection during
    // opening cannot alter which tables are opened.
    QStringList tables;
    for (int i = 1; i <= n; ++i) {
      const QModelIndex item = NthSelectedItem(w.ListView1, i);
      if (!item.isValid()) break;
      tables << item.data(Qt::DisplayRole).toString();
    }
    for (const QString& table : tables) OpenTableInNewWindow(w, table);
    w.EnableMenuItems();
  }));
  RegisterMenuHandler(QStringLiteral("mnuTabNew"), on([](WorkspaceWindow& w) { NewEmptyTable(w); }));
  RegisterMenuHandler(QStringLiteral("mnuTabCreate"), on([](WorkspaceWindow& w) {
    w.DoForm(QStringLiteral("frmCreateTables"), std::nullopt, true);
  }));
}

}  // namespace tl
