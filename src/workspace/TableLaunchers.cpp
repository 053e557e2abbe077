/*
 * Connects menu items to table commands. RegisterLauncherMenuHandlers binds each row of kLaunchers
 * to RunTableLauncher, which checks the tab in front, follows the row's flags and opens the dialog
 * through DoForm. What the flags prepare goes into the globals CurrentColumnName, CriteriaText and
 * QueryMode, so these must be set before DoForm is called. Append has its own path: AppendTables
 * runs the picker and the command itself, then records the script lines and shows the result.
 */
#include "workspace/TableLaunchers.h"

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QTabBar>

#include "analysis/common/AppendTables.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ScriptText.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/Pickers.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/DispatchTable.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/clsBrowseTable.h"

namespace tl {

namespace {

// The values are matched to the fields of TableLauncher by position. In the mnuColsHide row, true,
// true, false means a modal dialog that remembers the current column and is not refused on a
// read-only table. The registered handlers hold references to these rows, so the array must live
// as long as the program.
constexpr TableLauncher kLaunchers[] = {
    {"mnuTabMerge", "frmMerge", true, false, false, 1174, "Select a table to merge with ", false},
    {"mnuTabCompare", "frmCompare", true, false, false, 1175, "Select a table to compare with ", false},
    {"mnuTabQuery", "frmQuery", true, false, false, 0, "", true},
    {"mnuTabSort", "frmSort", true, false, false, 0, "", false},
    {"mnuTabSplitGroup", "frmSplitByGroup", true, false, false, 0, "", false},
    {"mnuTabSplitDate", "frmSplitByDate", true, false, false, 0, "", false},
    {"mnuColsAdd", "frmAddCalculatedColumns", true, false, false, 0, "", false},
    {"mnuColsRename", "frmRenameColumns", true, true, true, 0, "", false},
    {"mnuColsRemove", "frmRemoveColumns", true, true, true, 0, "", false},
    {"mnuColsSplit", "frmSplitColumn", true, true, true, 0, "", false},
    {"mnuColsAdjust", "frmAdjustColumns", true, true, true, 0, "", false},
    {"mnuColsHide", "frmHideColumns", true, true, false, 0, "", false},
    {"mnuColsFormat", "frmFormatColumns", true, true, false, 0, "", false},
    {"mnuColsArrange", "frmArrangeColumns", true, true, false, 0, "", false},
    {"mnuAnalysisSummarize", "frmSummarize", true, false, false, 0, "", false},
    {"mnuAnalysisTopBottom", "frmTopN", true, false, false, 0, "", false},
    {"mnuAnalysisAge", "frmAging", false, false, false, 0, "", false},
    {"mnuAnalysisStrata", "frmStratify", false, false, false, 0, "", false},
    {"mnuAnalysisDupes", "frmDuplicates", true, false, false, 0, "", false},
    {"mnuAnalysisGaps", "frmGaps", false, false, false, 0, "", false},
    {"mnuAnalysisStats", "frmStats", true, false, false, 0, "", false},
    {"mnuAnalysisSample", "frmRandomSample", true, false, false, 0, "", false},
    {"mnuAnalysisDigital", "frmBenford", true, false, false, 0, "", false},
};

// The key of the selected strip tab; empty without one.
QString SelectedTabKey(WorkspaceWindow& window) {
  // A missing strip and a strip without tabs both give -1, and so an empty key.
  const int current = window.TabStrip1 ? window.TabStrip1->currentIndex() : -1;
  return current >= 0 ? window.TabKey(current) : QString();
}

// While it lives, names the table in the caption of the dialog of that form name as the dialog
// is shown: after a result tab opens, the next command acts on the result, and the dialog says so.
class TableCaption : public QObject {
 public:
  // The filter sits on the application because the dialog need not exist yet when this object is
  // made. With an empty table name no filter is installed, and the destructor makes the same test
  // to match.
  TableCaption(QString form, QString table) : form_(std::move(form)), table_(std::move(table)) {
    if (!table_.isEmpty()) qApp->installEventFilter(this);
  }
  ~TableCaption() override {
    if (!table_.isEmpty()) qApp->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The dialog is recognised by its object name, which must equal the form name in the
    // launcher's row.
    if (event->type() == QEvent::Show && watched->objectName() == form_) {
      auto* dialog = qobject_cast<QWidget*>(watched);
      // The isWindow test leaves out child widgets that happen to carry the same name. A dialog
      // shown twice does not get the table name twice, because TableCaptionText checks for it.
      if (dialog && dialog->isWindow()) dialog->setWindowTitle(TableCaptionText(dialog->windowTitle(), table_));
    }
    // Returning false lets the event go on to its receiver.
    return false;
  }

 private:
  QString form_;
  QString table_;
};

}  // namespace

QString TableCaptionText(const QString& caption, const QString& table) {
  // "Sort" with table "Sales" becomes "Sort - Sales"; passing that result in again returns it
  // unchanged.
  if (table.isEmpty() || caption.endsWith(QStringLiteral(" - ") + table)) return caption;
  return caption + QStringLiteral(" - ") + table;
}

std::span<const TableLauncher> TableLaunchers() { return kLaunchers; }

// Both texts go into one arg call, so a "%2" inside the command's name is not taken for a
// placeholder. Both places marked %1 are filled.
QString NotATableTabText(const QString& command, const QString& tabCaption) {
  return GetMessageText(-1, QStringLiteral("%1 works on the table in front, and the tab in front (%2) shows no table. Select "
                                           "the tab of the table to work on, or open the table from the table list, then "
                                           "choose %1 again."))
      .arg(command, tabCaption);
}

void RunTableLauncher(WorkspaceWindow& window, const TableLauncher& launcher) {
  // For a table tab the key also serves as the table's name in the steps below. An empty key,
  // meaning no tab, passes the next check and goes on.
  const QString key = SelectedTabKey(window);
  // A help page, document or web page in front: the dialog would find no table to open and say
  // nothing, so the command says what it wants.
  if (!key.isEmpty() && !window.IsTableTab(key)) {
    const QString command = PlainCaption(MenuItemCaption(QString::fromLatin1(launcher.item)));
    ShowMessage(NotATableTabText(command, window.TabStrip1->tabText(window.TabStrip1->currentIndex())), vbOKOnly | vbInformation);
    return;
  }
  clsBrowseTable* tab = window.CurrentBrowserTable();
  // Row 0 of the grid holds the column headings. Without a tab, a grid or a current column the
  // name is cleared, so a column from an earlier command does not linger.
  if (launcher.rememberColumn)
    CurrentColumnName = tab && tab->Grid && tab->Grid->Col() >= 0 ? tab->Grid->TextMatrix(0, tab->Grid->Col()) : QString();
  if (launcher.refuseProtected && svIsReadOnlyTable(window.oConn, key)) {
    ShowMessage(GetMessageText(-1, QStringLiteral("Operation not allowed. Database is open in read-only mode. See Tools -> "
                                                  "Options -> Current Database for more information.")),
                vbCritical);
    return;
  }
  // Stays without a value unless the row asks for a pick, and is handed to DoForm either way.
  std::optional<Variant> second;
  if (launcher.pickMessageId != 0) {
    const QString caption = GetMessageText(launcher.pickMessageId, QString::fromLatin1(launcher.pickCaption)) + key;
    const QString picked = PickTable(ObjectVariant(window.oConn), &window, caption, QString(), key, false);
    // No table was picked, so the command ends before any dialog opens.
    if (picked.isEmpty()) return;
    second = Variant(picked);
  }
  if (launcher.presetQuery) {
    // Without a table tab the criteria are emptied, so an earlier query's text is not carried
    // over.
    CriteriaText = tab ? tab->filter : QString();
    QueryMode = 0;
  }
  // Must be a named object: it has to live through the DoForm call, and an unnamed temporary would
  // remove its filter before the dialog is shown.
  const TableCaption caption(QString::fromLatin1(launcher.form), tab ? key : QString());
  window.DoForm(QString::fromLatin1(launcher.form), second, launcher.modal);
}

QStringList AppendScriptLines(const CountFirstArray& tables, const QString& target) {
  // The recorded array keeps the count-first layout, with an empty string in the unused element 0.
  // Tables A and B appended to T are recorded as Array("","A","B"), "T".
  QStringList names{QStringLiteral("\"\"")};
  for (size_t i = 1; i < tables.size(); ++i) names << ScriptStringLiteral(tables[i].ToString());
  return {QStringLiteral("If Not tlm.Append( _"),
          QStringLiteral("\tArray(") + names.join(QLatin1Char(',')) + QStringLiteral("), ") + ScriptStringLiteral(target) +
              QStringLiteral(") Then"),
          QStringLiteral("\tEndScript"), QStringLiteral("End If")};
}

void AppendTables(WorkspaceWindow& window) {
  QString target;
  const QString key = SelectedTabKey(window);
  // An empty option text goes to the picker when no table is open.
  const QString option = window.bTableOpen ? GetMessageText(1171, QStringLiteral("Append to current table")) : QString();
  const CountFirstArray tables = PickTables(ObjectVariant(window.oConn), &window,
                                            GetMessageText(1170, QStringLiteral("Select tables to append")), QString(), false, option);
  // The check mark counts only if the option was offered; otherwise target stays empty, which asks
  // for a new table.
  if (window.bTableOpen && PickedTableCheck == 1) target = key;
  // Element 0 holds the number of picked tables, so an empty array and a count of 0 both end the
  // command here.
  if (tables.empty() || tables[0].ToDouble() == 0) return;

  window.setCursor(Qt::WaitCursor);
  QString result;
  const bool appended = AppendTablesCommand(window.oConn, tables, target, result);
  if (appended) {
    // Recorded only after success, so a macro does not repeat an append that failed or was
    // cancelled.
    if (bMacroRecording) RecordScriptLines(AppendScriptLines(tables, target));
    ResultTableName = result;
  }
  // The target's tab is opened anew on what the command left in it: every table's rows, or the
  // rows of the tables that went in before a Cancel or a failure, which stay there.
  const QString shown = appended ? result : target;
  // When an append to a new table fails, both names are empty and no tab is touched.
  if (!shown.isEmpty()) {
    if (!target.isEmpty()) window.CloseTable(target, false);
    window.ShowResultTable(shown, true);
    window.UpdateMDBFileSize();
  }
  window.unsetCursor();
}

void RegisterLauncherMenuHandlers() {
  for (const TableLauncher& launcher : kLaunchers) {
    // The reference captured here points into kLaunchers itself. If the loop variable were a copy,
    // each handler would be left with a dangling reference.
    RegisterMenuHandler(QString::fromLatin1(launcher.item), [&launcher](frmMain& window, int) {
      if (WorkspaceWindow* w = WorkspaceOf(&window)) RunTableLauncher(*w, launcher);
    });
  }
  RegisterMenuHandler(QStringLiteral("mnuTabAppend"), [](frmMain& window, int) {
    if (WorkspaceWindow* w = WorkspaceOf(&window)) AppendTables(*w);
  });
}

}  // namespace tl
