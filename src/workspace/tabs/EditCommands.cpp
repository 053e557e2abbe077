#include "workspace/tabs/EditCommands.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMetaProperty>
#include <QMimeData>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>

#include "shared/PersonText.h"
#include "data/access/ColumnTypes.h"
#include "data/access/DataAccess.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DbProperties.h"
#include "shared/AppGlobals.h"
#include "shared/DateOrder.h"
#include "shared/Log.h"
#include "shared/MachineNumbers.h"
#include "shared/ScriptText.h"
#include "shared/Settings.h"
#include "shared/TextParse.h"
#include "shared/VbFormat.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/FormRegistry.h"
#include "shared/ui/FormsHelpers.h"
#include "shared/ui/Pickers.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/commandbars/clsTLCmdBars.h"
#include "shell/mainwindow/MenuCommands.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/RecordsetGridModel.h"
#include "workspace/tabs/TabControls.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"
#include "workspace/tabs/clsTableView.h"

namespace tl {

namespace {

constexpr int kPasteCommand = 20425;

QString RowCountText(int n) { return PersonNumber(static_cast<double>(n), 0); }

// The tab a grid event belongs to; null when it has none.
clsBrowseTable* TabOfGrid(WorkspaceWindow& window, int index) {
  return window.BrowserTables ? window.BrowserTables->GetBrowserByGridIndex(index) : nullptr;
}

// A filter names its wildcards as a recordset filter does ("%" inside a quoted pattern); the
// program's SQL reads Jet's ("*"). Outside quotes nothing changes ("%" there is no wildcard).
QString FilterAsSql(const QString& criteria) {
  QString out = criteria;
  QChar quote;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out.at(i);
    if (quote.isNull()) {
      if (c == QLatin1Char('\'') || c == QLatin1Char('"')) quote = c;
    } else if (c == quote) {
      quote = QChar();
    } else if (c == QLatin1Char('%')) {
      out[i] = QLatin1Char('*');
    }
  }
  return out;
}

bool IsTableTab(const clsBrowseTable* tab) { return tab && tab->browserType == QLatin1String("tbl") && tab->Grid; }

// Ctrl+R: the tab of the table selected in the explorer list reloads, keeping its layout.
void RefreshSelectedListTable(WorkspaceWindow& window) {
  if (!window.ListView1 || !window.BrowserTables) return;
  QTreeWidgetItem* item = window.ListView1->currentItem();
  if (!item || !item->isSelected()) return;
  QString prefix, name;
  SplitPair(item->data(0, kItemKeyRole).toString(), QStringLiteral("="), prefix, name);
  if (prefix != QLatin1String("Table")) return;
  if (clsBrowseTable* tab = window.BrowserTables->GetBrowserByKey(name)) tab->Refresh(true);
}

// What a table grid hands to its window: keys, the right button, tooltips over the headings.
class GridEvents : public QObject {
 public:
  GridEvents(WorkspaceWindow* window, FlexGrid* grid, int index) : QObject(grid), window_(window), grid_(grid), index_(index) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only these events concern the window; others arrive also while the window is being torn
    // down, when it must not be looked at.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::ToolTip &&
        type != QEvent::MouseMove)
      return false;
    WorkspaceWindow* window = qobject_cast<WorkspaceWindow*>(window_.data());
    if (!window) return false;
    switch (type) {
      case QEvent::MouseMove:
        // A move over a grid with no button held ends the guard a resize start set.
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) window->bSuppressGridDblClick = false;
        return false;
      case QEvent::KeyPress:
        return watched == grid_ && Key(*window, static_cast<QKeyEvent*>(event));
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton || watched != grid_->viewport()) return false;
        if (QMenu* menu = window->mnuGridPopupContext()) menu->popup(mouse->globalPosition().toPoint());
        return true;
      }
      case QEvent::ToolTip: {
        if (watched != grid_->horizontalHeader()->viewport()) return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const int logical = grid_->horizontalHeader()->logicalIndexAt(help->pos());
        const clsBrowseTable* tab = TabOfGrid(*window, index_);
        const QString tip = tab && logical >= 0 ? ColumnHeadingTooltip(*tab, grid_->VisualColumn(logical)) : QString();
        if (tip.isEmpty())
          QToolTip::hideText();
        else
          QToolTip::showText(help->globalPos(), tip, grid_);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  bool Key(WorkspaceWindow& window, QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    const bool shift = mods == Qt::ShiftModifier;
    clsBrowseTable* tab = TabOfGrid(window, index_);
    if (!tab) return false;
    if ((ctrl && (key->key() == Qt::Key_C || key->key() == Qt::Key_X || key->key() == Qt::Key_Insert))) {
      // Ctrl+X copies too: nothing is cut from a table.
      QApplication::clipboard()->setText(grid_->Clip());
      return true;
    }
    if ((ctrl && key->key() == Qt::Key_V) || (shift && key->key() == Qt::Key_Insert)) {
      if (PasteAllowed(window, tab)) grid_->SetClip(QApplication::clipboard()->text());
      return true;
    }
    if (ctrl && key->key() == Qt::Key_R) {
      RefreshSelectedListTable(window);
      return true;
    }
    return false;
  }

  QPointer<QObject> window_;
  FlexGrid* grid_;
  int index_;
};

}  // namespace

bool AllowPasteSetting(const frmMain& window) {
  const Variant fallback = ReadSetting(QStringLiteral("Settings"), QStringLiteral("AllowPaste"), 0, true);
  const std::shared_ptr<clsDBProperties> props = window.oConn ? clsDBIConnections::Properties(window.oConn) : nullptr;
  const Variant v = props ? props->GetPropertyValue(QStringLiteral("AllowPaste"), fallback, true) : fallback;
  return v.ToDouble() == 1;
}

bool PasteAllowed(const frmMain& window, const clsBrowseTable* tab) {
  return IsTableTab(tab) && !tab->bRO && tab->Grid->Editable() && AllowPasteSetting(window);
}

bool CopyGridSelection(WorkspaceWindow& window) {
  clsBrowseTable* tab = window.SelectedBrowserTable();
  if (!IsTableTab(tab)) return false;
  if (tab->AllRowsSelected() && tab->RowsSelected() > kMaxCopyRows) {
    ShowMessage(GetMessageText(1133, QStringLiteral("The maximum number of rows that can be copied to the clipboard is ")) +
                PersonNumber(kMaxCopyRows, 0) + GetMessageText(1134, QStringLiteral(". You selected ")) +
                PersonNumber(tab->RowsSelected(), 0) + GetMessageText(1135, QStringLiteral(" rows.")));
    return false;
  }
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  clipboard->setText(tab->Grid->Clip());
  window.EnableMenuItems();
  return true;
}

int PasteIntoGrid(WorkspaceWindow& window) {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return 0;
  clsBrowseTable* tab = window.SelectedBrowserTable();
  if (!PasteAllowed(window, tab)) return 0;
  const int written = tab->Grid->SetClip(data->text());
  window.EnableMenuItems();
  return written;
}

QString TableFilterError(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& criteria) {
  if (criteria.trimmed().isEmpty()) return QString();
  // Counted to the end: a refusal that only a row can give (a conversion of its value) shows too.
  const std::shared_ptr<ado::Recordset> rs =
      svOpenRs(conn, QStringLiteral("Select Count(*) From ") + BracketName(table) + QStringLiteral(" Where ") + FilterAsSql(criteria),
               QStringLiteral("ReadOnly"));
  if (!rs) return LastErrorInWords();
  Variant count;
  if (const ado::AdoError e = rs->GetValue(0, count)) return e.description;
  return QString();
}

int ApplyTableFilter(WorkspaceWindow& window, clsBrowseTable& tab, const QString& criteria) {
  if (!IsTableTab(&tab) || !tab.Table1) return 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString table = tab.Table1->TableName;
  QString query;
  if (!criteria.isEmpty()) query = QStringLiteral("Select * From ") + BracketName(table) + QStringLiteral(" Where ") + FilterAsSql(criteria);
  LastErrorNumber = 0;
  const bool opened = tab.OpenTable(false, query);  // a tab opened read-only stays so
  const QString refusal = opened ? QString() : LastErrorInWords();
  int n = opened ? tab.nRows : 0;
  QTreeWidgetItem* listItem = window.TableListItem(table);

  if (n <= 0 && !criteria.isEmpty()) {
    // The tab shows every row again, and says so: caption, tooltip and remembered filter are
    // those of the unfiltered table.
    tab.OpenTable(false, QString());
    tab.filter.clear();
    n = tab.nRows;
    QApplication::restoreOverrideCursor();
    if (opened)
      ShowMessage(GetMessageText(-1, QStringLiteral("No rows found")));
    else
      ShowMessage(refusal, vbCritical);
    return n;
  }
  if (!criteria.isEmpty()) {
    if (listItem) listItem->setToolTip(0, RowCountText(n) + RowsAfterCount(n, GetMessageText(1118, QStringLiteral(" rows (Filtered)"))));
    if (tab.Adodc)
      tab.Adodc->SetCaption(table + QStringLiteral(" - ") + RowCountText(n) +
                            RowsAfterCount(n, GetMessageText(1119, QStringLiteral(" Rows - Filter: "))) + criteria);
  } else {
    if (listItem) listItem->setToolTip(0, RowCountText(n) + RowsAfterCount(n, GetMessageText(523, QStringLiteral(" rows"))));
    if (tab.Adodc) tab.Adodc->SetCaption(table + QStringLiteral(" - ") + RowCountText(n) + RowsAfterCount(n, GetMessageText(523, QStringLiteral(" Rows"))));
  }
  tab.filter = criteria;
  QApplication::restoreOverrideCursor();
  return n;
}

void FilterTable(WorkspaceWindow& window) {
  clsBrowseTable* tab = window.CurrentBrowserTable();
  if (!IsTableTab(tab) || !tab->Table1) return;
  std::unique_ptr<DialogForm> dialog = NewFormByName(QStringLiteral("frmFilterCriteria"));
  if (!dialog) return;
  if (!dialog->Initialize({ObjectVariant(window.oConn), tab->Table1->TableName, WidgetVariant(&window)})) return;
  dialog->setParent(&window, dialog->windowFlags() | Qt::Dialog);
  dialog->adjustSize();
  PositionForm(dialog.get(), 0, &window);
  QCoreApplication::processEvents();
  dialog->exec();
  dialog.reset();
  if (bFilterCancelled) return;
  // The tab may have closed while the dialog was open.
  if (tab != window.CurrentBrowserTable()) return;
  ApplyTableFilter(window, *tab, FilterCriteria);
}

int GotoRowNumber(const QString& answer) {
  // The run of characters a number is written with, then its longest beginning that reads in the
  // session's form: a German "1.000" is row 1000, "3rd" row 3.
  const QString group = QLocale().groupSeparator();
  const QString t = answer.trimmed();
  qsizetype end = 0;
  for (; end < t.size(); ++end) {
    const QChar c = t[end];
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digit && !QStringLiteral("+-.,").contains(c) && !group.contains(c) && !c.isSpace() && c != QChar(0x202F)) break;
  }
  for (qsizetype n = end; n > 0; --n) {
    if (const std::optional<double> d = ReadPersonNumber(t.left(n)))
      return static_cast<int>(std::clamp(RoundHalfEven(*d), -2147483648.0, 2147483647.0));
  }
  return 0;
}

bool GotoRow(clsBrowseTable& tab, const QString& answer) {
  if (answer.isEmpty() || !tab.Grid) return false;
  FlexGrid* grid = tab.Grid;
  // Every row must be within reach: the paging model reads the block it needs.
  const int row = GotoRowNumber(answer);
  if (row < 1 || row >= grid->Rows() || !grid->SetRow(row)) {
    QApplication::beep();
    return false;
  }
  grid->SetSelection(row, grid->Col() < 0 ? 0 : grid->Col(), row, grid->Col() < 0 ? 0 : grid->Col());
  grid->scrollTo(grid->model()->index(row - 1, std::max(0, grid->LogicalColumn(std::max(0, grid->Col())))));
  return true;
}

QString GridEditScriptLine(int row, int col, const QString& value) {
  return QStringLiteral("tlm.Grid.TextMatrix(") + QString::number(row) + QStringLiteral(", ") + QString::number(col) +
         QStringLiteral(") = ") + ScriptLiteral(value);
}

QString ColumnHeadingTooltip(const clsBrowseTable& tab, int col) {
  if (tab.nRows == -1 || !tab.Table1 || !tab.Grid) return QString();
  const QString name = tab.Grid->TextMatrix(0, col);
  const std::optional<ado::FieldInfo> column = tab.Table1->Columns(Variant(name));
  if (!column) return QString();
  return HeadingTypeTooltip(tab.Table1->ADOColumnType(Variant(name)), *column, tab.Grid->ColFormat(col));
}

QString HeadingTypeTooltip(const Variant& type, const ado::FieldInfo& column, const QString& format) {
  const QString cls = svColumnClass(type).ToString();
  QString tip = svADOTypeName(type).ToString();
  if (cls == QLatin1String("N") && type.ToDouble() == 6)
    tip += QLatin1Char('(') + QString::number(column.precision) + QStringLiteral(".Auto) ");
  else if (cls == QLatin1String("N"))
    tip += QLatin1Char('(') + QString::number(column.precision) + QLatin1Char('.') + QString::number(column.numericScale) +
           QStringLiteral(") ");
  else if (cls == QLatin1String("C"))
    tip += QLatin1Char('(') + QString::number(column.definedSize) + QStringLiteral(") ");
  else
    tip += QLatin1Char(' ');
  return tip + format;
}

void WireGridEvents(WorkspaceWindow& window, int index) {
  std::shared_ptr<TabControlArrays> controls = window.TabControlsShared();
  FlexGrid* grid = controls ? controls->Grid.Item(index) : nullptr;
  if (!grid) return;
  auto* events = new GridEvents(&window, grid, index);
  grid->installEventFilter(events);
  grid->viewport()->installEventFilter(events);
  grid->horizontalHeader()->viewport()->installEventFilter(events);
  // After the view has stored an edited value (its own connection comes first), the edit is
  // recorded while a macro is being recorded. The line carries what the user typed, which the
  // replay hands to the table the same way; the cell's shown text would carry its display format
  // ("2,500.5000"), which the column then refuses. In a number column a text that reads as a
  // number is written as the number it read (before the column rounds it: INTEGER "2,5" is 2.5,
  // which the replay rounds the same way), in machine form, so that the macro replays the same
  // in any session; in a date column a person's date ("31-12-2025") as the machine form's date
  // ("2025-12-31").
  QObject::connect(grid->itemDelegate(), &QAbstractItemDelegate::commitData, grid, [grid](QWidget* editor) {
    if (!bMacroRecording) return;
    const QModelIndex at = grid->currentIndex();
    if (!at.isValid()) return;
    const int row = at.row() + 1;
    const int col = grid->VisualColumn(at.column());
    const QMetaProperty typed = editor ? editor->metaObject()->userProperty() : QMetaProperty();
    const QString value = typed.isValid() ? typed.read(editor).toString() : grid->TextMatrix(row, col);
    const auto* records = qobject_cast<const RecordsetGridModel*>(grid->model());
    const std::optional<double> number =
        records && records->HoldsNumbers(at.column()) ? ReadPersonNumber(value) : std::nullopt;
    double date = 0;
    if (!number && records && records->HoldsDates(at.column()) && ReadPersonDate(value, date)) {
      RecordScriptLine(GridEditScriptLine(row, col, FormatGeneralDate(date)));
      return;
    }
    RecordScriptLine(GridEditScriptLine(row, col, number ? MachineNumber(*number) : value));
  });
}

void RegisterEditMenuHandlers() {
  auto onWorkspace = [](auto body) {
    return [body](frmMain& window, int) {
      if (WorkspaceWindow* w = WorkspaceOf(&window)) body(*w);
    };
  };
  RegisterMenuHandler(QStringLiteral("mnuEdit"), [](frmMain& window, int) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const bool on = AllowPasteSetting(window) && window.bTableOpen && data && data->hasText();
    if (window.oCmdBars) window.oCmdBars->ControlEnabled(kPasteCommand, on);
    window.MenuItem(QStringLiteral("mnuEditPaste"))->setEnabled(on);
  });
  RegisterMenuHandler(QStringLiteral("mnuEditCopy"), onWorkspace([](WorkspaceWindow& w) { CopyGridSelection(w); }));
  RegisterMenuHandler(QStringLiteral("mnuEditPaste"), onWorkspace([](WorkspaceWindow& w) { PasteIntoGrid(w); }));
  RegisterMenuHandler(QStringLiteral("mnuTabFilter"), onWorkspace([](WorkspaceWindow& w) { FilterTable(w); }));
  RegisterMenuHandler(QStringLiteral("mnuEditGoto"), onWorkspace([](WorkspaceWindow& w) {
    const WorkspaceHooks& hooks = GetWorkspaceHooks();
    const QString prompt = GetMessageText(1120, QStringLiteral("Goto Row #:"));
    const QString title = GetMessageText(1121, QStringLiteral("Enter Row #"));
    const QString answer = hooks.askText ? hooks.askText(w, prompt, title, QString()) : QInputDialog::getText(&w, title, prompt);
    clsBrowseTable* tab = w.CurrentBrowserTable();
    if (answer.isEmpty() || !IsTableTab(tab)) return;
    GotoRow(*tab, answer);
  }));
}

}  // namespace tl
