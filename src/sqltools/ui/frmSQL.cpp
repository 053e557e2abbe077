/*
 * Builds a window for composing and running SQL against one connection, with lists and an operator
 * pad that insert text at the caret of an editor. Open has to run before the window is useful: it
 * installs the connection, creates the recent list and fills the lists from them. The inserting
 * clicks pass through InsertText, which copies the editor into an ExprEdit, changes it and writes
 * it back. Execute splits the editor's text and gives each statement to ExecStatement, which opens
 * a result window or runs it directly, then shows the status and rereads the tables. The
 * connection is shared state, and a flag beside it records whether this window must close it.
 */
#include "sqltools/ui/frmSQL.h"

#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TaggedFile.h"
#include "shared/TextChecks.h"
#include "shared/TextFile.h"
#include "shell/mainwindow/DispatchGlobals.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "sqltools/ExplorerText.h"
#include "shared/ui/WindowPlacement.h"
#include "workspace/results/frmBrowseTable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

QString Msg(int id, const char* text) { return GetMessageText(id, QString::fromUtf8(text)); }

// Wraps a list in a captioned box, adds the box to the layout with stretch 1 and returns the list.
// The Qt parent chain owns both, so the caller must not delete the result.
QListWidget* ListIn(QWidget* parent, QBoxLayout* layout, const QString& caption) {
  auto* box = new QGroupBox(caption, parent);
  auto* l = new QVBoxLayout(box);
  auto* list = new QListWidget(box);
  list->setMinimumWidth(140);
  l->addWidget(list);
  layout->addWidget(box, 1);
  return list;
}

}  // namespace

// Creates the controls, connects them and installs default functions for the dialogs and child
// windows. No data is loaded here; that waits for Open. The insert handlers test initializing_
// when they fire, so clicks arriving while Open fills the lists insert nothing.
frmSQL::frmSQL(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(Msg(-1, "SQL Explorer"));
  setModal(false);
  // Integer division gives 714 by 501 pixels.
  resize(10710 / 15, 7515 / 15);
  auto* outer = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  auto* sqlBox = new QGroupBox(Msg(-1, "SQL Command(s)"), this);
  auto* sqlLayout = new QVBoxLayout(sqlBox);
  txtSQL = new QPlainTextEdit(sqlBox);
  txtSQL->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Mouse events of a scrolling text widget arrive at its viewport, not at the widget itself, so
  // the filter sits there and eventFilter compares against the same object.
  txtSQL->viewport()->installEventFilter(this);
  sqlLayout->addWidget(txtSQL);
  auto* recentRow = new QHBoxLayout;
  auto* recentLabel = new QLabel(Msg(-1, "&Recent:"), sqlBox);
  cboRecentSQL = new QComboBox(sqlBox);
  cboRecentSQL->setObjectName(QStringLiteral("cboRecentSQL"));
  cboRecentSQL->setAccessibleName(Msg(-1, "Recent SQL commands"));
  // Long statements show shortened on one line; the whole statement is the entry's data.
  cboRecentSQL->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cboRecentSQL->setMinimumContentsLength(20);
  // The buddy makes the label's access key, Alt+R, move the focus to the combo box.
  recentLabel->setBuddy(cboRecentSQL);
  recentRow->addWidget(recentLabel);
  recentRow->addWidget(cboRecentSQL, 1);
  sqlLayout->addLayout(recentRow);
  top->addWidget(sqlBox, 1);
  auto* buttons = new QVBoxLayout;
  auto button = [this](QLayout* l, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    l->addWidget(b);
    return b;
  };
  cmdExecSQL = button(buttons, Msg(-1, "&Execute"));
  cmdOpen = button(buttons, Msg(-1, "&Open..."));
  cmdSave = button(buttons, Msg(-1, "&Save..."));
  cmdDone = button(buttons, Msg(-1, "&Close"));
  cmdClear = button(buttons, Msg(-1, "C&lear"));
  buttons->addStretch(1);
  top->addLayout(buttons);
  outer->addLayout(top, 2);

  auto* middle = new QHBoxLayout;
  lstSQLCommands = ListIn(this, middle, Msg(-1, "SQL Command Statements"));
  lstFields = ListIn(this, middle, Msg(-1, "Fields"));
  // The operator pad: comparisons and logic, then digits and arithmetic, as on a calculator.
  struct Op {
    int index;
    const char* caption;
    const char* tag;
    int row, col;
  };
  // The index is the button's slot in cmdOperators, not its place on screen, which row and col
  // give. Across both tables the indexes 0 to 31 each occur once; a repeated index would overwrite
  // another button's pointer. Cell 3,3 of this grid stays free for the Date button added below.
  static const Op logic[] = {{0, "=", "=", 0, 0},          {1, ">=", ">=", 0, 1},       {2, ">", ">", 0, 2},
                             {3, "<=", "<=", 1, 0},        {4, "<", "<", 1, 1},         {5, "<>", "<>", 1, 2},
                             {6, "And", "AND", 2, 0},      {7, "Or", "OR", 2, 1},       {8, "Not", "NOT", 2, 2},
                             {28, "Is Null", "IS NULL", 0, 3}, {29, "Between", "BETWEEN", 1, 3}, {31, "Like", "LIKE", 2, 3}};
  // Caption and tag differ where the shown text cannot be the inserted text. A single ampersand in
  // a caption would mark an access key, so "&&" displays one while the tag inserts one. The quote
  // button inserts a pair of quotes.
  static const Op digits[] = {{17, "7", "7", 0, 0}, {18, "8", "8", 0, 1}, {19, "9", "9", 0, 2}, {12, "/", "/", 0, 3},
                              {13, "^", "^", 0, 4}, {20, "4", "4", 1, 0}, {21, "5", "5", 1, 1}, {22, "6", "6", 1, 2},
                              {11, "*", "*", 1, 3}, {15, "(", "(", 1, 4}, {23, "1", "1", 2, 0}, {24, "2", "2", 2, 1},
                              {25, "3", "3", 2, 2}, {10, "-", "-", 2, 3}, {16, ")", ")", 2, 4}, {26, "0", "0", 3, 0},
                              {27, ".", ".", 3, 1}, {30, "&&", "&", 3, 2}, {9, "+", "+", 3, 3},  {14, "\"", "\"\"", 3, 4}};
  // Lays out one table of operators in a grid on the host and returns the grid so that more
  // buttons can be added. Slots of cmdOperators are assigned, not appended, so it must already
  // have room for index 31.
  auto pad = [this](const Op* ops, size_t n, QWidget* host) {
    auto* grid = new QGridLayout(host);
    grid->setSpacing(2);
    for (size_t k = 0; k < n; ++k) {
      auto* b = new QPushButton(QString::fromUtf8(ops[k].caption), host);
      b->setProperty("Tag", QString::fromUtf8(ops[k].tag));
      b->setMinimumWidth(28);
      // Without a focus policy a click leaves the keyboard focus where it was, and Tab skips the
      // pad.
      b->setFocusPolicy(Qt::NoFocus);
      grid->addWidget(b, ops[k].row, ops[k].col);
      cmdOperators[ops[k].index] = b;
      connect(b, &QPushButton::clicked, this, [this, b] {
        if (!initializing_) InsertText(b->property("Tag").toString(), true);
      });
    }
    return grid;
  };
  auto* logicHost = new QWidget(this);
  QGridLayout* logicGrid = pad(logic, std::size(logic), logicHost);
  cmdDateLiteral = new QPushButton(Msg(-1, "Date"), logicHost);
  cmdDateLiteral->setFocusPolicy(Qt::NoFocus);
  logicGrid->addWidget(cmdDateLiteral, 3, 3);
  middle->addWidget(logicHost);
  auto* digitHost = new QWidget(this);
  pad(digits, std::size(digits), digitHost);
  middle->addWidget(digitHost);
  outer->addLayout(middle, 1);

  auto* bottom = new QHBoxLayout;
  lstFunctions = ListIn(this, bottom, Msg(-1, "Functions"));
  auto* tablesBox = new QGroupBox(Msg(-1, "Tables"), this);
  auto* tablesLayout = new QVBoxLayout(tablesBox);
  lstTables = new QListWidget(tablesBox);
  tablesLayout->addWidget(lstTables);
  cmdOpenTable = new QPushButton(Msg(-1, "&Browse Table"), tablesBox);
  tablesLayout->addWidget(cmdOpenTable);
  bottom->addWidget(tablesBox);
  auto* right = new QVBoxLayout;
  auto* resultBox = new QGroupBox(Msg(-1, "Result"), this);
  auto* resultLayout = new QVBoxLayout(resultBox);
  lblSQL = new QLabel(resultBox);
  lblSQL->setFrameShape(QFrame::Box);
  lblSQL->setWordWrap(true);
  lblSQL->setTextInteractionFlags(Qt::TextSelectableByMouse);
  resultLayout->addWidget(lblSQL);
  right->addWidget(resultBox, 1);
  auto* ds = new QHBoxLayout;
  lstDS = new QComboBox(this);
  lstDS->setAccessibleName(QStringLiteral("Data Source"));
  cmdOpenDataSource = new QPushButton(Msg(-1, "O&pen"), this);
  ds->addWidget(lstDS, 1);
  ds->addWidget(cmdOpenDataSource);
  right->addLayout(ds);
  bottom->addLayout(right, 1);
  outer->addLayout(bottom, 1);
  chkRS = new QCheckBox(Msg(-1, "SQL command returns a recordset"), this);
  // Never shown to the user: ExecStatement stores in it whether the statement returns rows and
  // reads it back to choose its path.
  chkRS->setVisible(false);

  // Browse and Drop of the selected table: buttons out of sight, reached by their access keys only
  // (the window's own shortcuts press them). Alt+B is the visible "Browse Table" button's, whose
  // underlined letter the user sees: a second owner of the key would leave both silent, so the
  // hidden Browse takes no key of its own.
  auto* hidden = new QWidget(this);
  auto* hiddenLayout = new QHBoxLayout(hidden);
  cmdBrowse = new QPushButton(Msg(-1, "&Browse"), hidden);
  cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
  cmdDrop = new QPushButton(Msg(-1, "&Drop"), hidden);
  cmdDrop->setObjectName(QStringLiteral("cmdDrop"));
  hiddenLayout->addWidget(cmdBrowse);
  hiddenLayout->addWidget(cmdDrop);
  hidden->setVisible(false);
  {
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(QStringLiteral("Alt+D")));
    addAction(action);
    connect(action, &QAction::triggered, cmdDrop, &QPushButton::click);
  }
  connect(cmdBrowse, &QPushButton::clicked, this, &frmSQL::cmdBrowse_Click);
  connect(cmdDrop, &QPushButton::clicked, this, &frmSQL::cmdDrop_Click);
  // The activated signal comes from a user's choice, also when the same entry is picked again.
  // Filling the list or resetting its index in code therefore never overwrites the editor.
  connect(cboRecentSQL, qOverload<int>(&QComboBox::activated), this, &frmSQL::RecentSQL_Click);

  connect(cmdExecSQL, &QPushButton::clicked, this, &frmSQL::cmdExecSQL_Click);
  connect(cmdOpen, &QPushButton::clicked, this, &frmSQL::cmdOpen_Click);
  connect(cmdSave, &QPushButton::clicked, this, &frmSQL::cmdSave_Click);
  connect(cmdDone, &QPushButton::clicked, this, &QWidget::close);
  connect(cmdClear, &QPushButton::clicked, txtSQL, &QPlainTextEdit::clear);
  connect(cmdOpenDataSource, &QPushButton::clicked, this, &frmSQL::cmdOpenDataSource_Click);
  connect(cmdOpenTable, &QPushButton::clicked, this, &frmSQL::cmdOpenTable_Click);
  connect(cmdDateLiteral, &QPushButton::clicked, this, [this] { InsertText(QStringLiteral("#YYYY-MM-DD#"), true); });
  connect(lstTables, &QListWidget::currentRowChanged, this, [this](int row) {
    // The row is -1 when the list has no current item, as after a clear, and there is no item to
    // read then.
    if (row >= 0) LoadFields(lstTables->item(row)->text());
  });
  connect(lstTables, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (!initializing_) InsertText(QLatin1Char('[') + item->text() + QLatin1Char(']'), true);
  });
  connect(lstFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (!initializing_) FieldDoubleClick(lstFields->row(item));
  });
  connect(lstSQLCommands, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (!initializing_) InsertText(item->text(), true);
  });
  connect(lstFunctions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // Only entries that begin with a space can be inserted; other rows of the function list ignore
    // the double click. The leading space is trimmed before insertion.
    if (initializing_ || !item->text().startsWith(QLatin1Char(' '))) return;
    InsertText(item->text().trimmed(), true);
  });

  // Returns an empty string when the dialog is cancelled, which both callers treat as nothing to
  // do.
  chooseFile = [this](bool save, const QString& current) {
    const QString filter = Msg(733, "SQL files") + QStringLiteral(" (*.sql);;All files (*)");
    return save ? QFileDialog::getSaveFileName(this, Msg(737, "Save SQL File"), current, filter)
                : QFileDialog::getOpenFileName(this, Msg(732, "Select SQL File"), current, filter);
  };
  // A cancelled dialog and an empty answer both come back as an empty string, so the caller cannot
  // tell them apart.
  askConnectionString = [this](const QString& driver) {
    bool ok = false;
    const QString rest = QInputDialog::getText(this, Msg(-1, "SQL Explorer"),
                                               Msg(-1, "Connection settings for ") + driver +
                                                   QStringLiteral(" (for example SERVER=host;DATABASE=db;UID=user;PWD=password):"),
                                               QLineEdit::Normal, QString(), &ok);
    return ok ? rest : QString();
  };
  // Shows the window and does not return until it is gone. Closing it deletes it because of
  // WA_DeleteOnClose, and its destroyed signal ends the local event loop; without that attribute a
  // close would only hide the window and the loop would go on. The Qt::Window flag keeps it a
  // separate window although it now has a parent.
  showBrowse = [this](QWidget* window) {
    window->setParent(this, Qt::Window);
    window->setWindowModality(Qt::WindowModal);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QEventLoop loop;
    connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    KeepFormOnScreen(window);
    loop.exec();
  };
  // Unlike showBrowse this returns at once, so several result windows can be open while further
  // statements run. Each deletes itself on closing, or goes with this window as its parent.
  showResult = [this](QWidget* window) {
    window->setParent(this, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // A result window wider or taller than the screen, or placed past its edge, is brought in.
    KeepFormOnScreen(window);
  };
}

// Covers a window destroyed without a close event. After closeEvent the connection is already null
// and this does nothing.
frmSQL::~frmSQL() { ReplaceConnection(nullptr, false); }

// Rebuilds the combo box from recent_, whose entries are numbered from 1 to Count. It ends with no
// entry selected, so the box does not suggest that the editor holds the first statement. With no
// recent_ the box is just emptied.
void frmSQL::LoadRecentList() {
  const QSignalBlocker block(cboRecentSQL);
  cboRecentSQL->clear();
  if (!recent_) return;
  for (int i = 1; i <= recent_->Count; ++i) {
    const QString& statement = recent_->Params[static_cast<size_t>(i)];
    // One line to show; the entry keeps the statement whole.
    cboRecentSQL->addItem(statement.simplified(), statement);
    cboRecentSQL->setItemData(cboRecentSQL->count() - 1, statement, Qt::ToolTipRole);
  }
  cboRecentSQL->setCurrentIndex(-1);
}

void frmSQL::AddRecentStatement(const QString& sql) {
  // recent_ is null before Open and after closeEvent. Text of white space alone is not recorded.
  if (!recent_ || sql.trimmed().isEmpty()) return;
  // The statement is its own caption, so running it again moves it to the top.
  recent_->Add(sql, sql);
  LoadRecentList();
}

// Reads the entries' data rather than their captions, since the captions have line breaks and
// repeated spaces collapsed.
QStringList frmSQL::RecentStatements() const {
  QStringList out;
  for (int i = 0; i < cboRecentSQL->count(); ++i) out << cboRecentSQL->itemData(i).toString();
  return out;
}

void frmSQL::RecentSQL_Click(int index) {
  if (index < 0 || index >= cboRecentSQL->count()) return;
  txtSQL->setPlainText(cboRecentSQL->itemData(index).toString());
  txtSQL->moveCursor(QTextCursor::End);
  txtSQL->setFocus();
}

// The window stays in the unique_ptr until both steps succeed, so a failed Initialize or OpenTable
// frees it on return. Releasing it to showBrowse passes on the ownership, and the window's own
// close then deletes it.
void frmSQL::cmdBrowse_Click() {
  if (!lstTables->currentItem()) return;
  auto window = std::make_unique<frmBrowseTable>();
  if (!window->Initialize(conn_, parentForm_.data(), lstTables->currentItem()->text(), 0) || !window->OpenTable()) return;
  if (showBrowse) showBrowse(window.release());
}

void frmSQL::cmdDrop_Click() {
  if (!lstTables->currentItem()) return;
  if (CurrentMessageSink().Show(Msg(555, "Are you sure?"), vbYesNo | vbQuestion, Msg(450, "Confirm")) != vbYes) return;
  svDropTable(conn_, lstTables->currentItem()->text(), true);
  // The list is read again from the connection rather than having the row removed, so it shows
  // what the database reports after the attempt.
  LoadTables();
}

// Expects the connection as the first argument and the main window as the last; anything between
// them is ignored. With no arguments, both are passed to Open as null.
bool frmSQL::Initialize(const std::vector<Variant>& args) {
  const std::shared_ptr<ado::Connection> conn = args.empty() ? nullptr : VariantObject<ado::Connection>(args[0]);
  frmMain* owner = args.empty() ? nullptr : qobject_cast<frmMain*>(VariantWidget(args.back()));
  return Open(conn, owner);
}

// Prepares the window for a connection that the caller keeps owning. The order matters: the
// connection must be in place before LoadLists and LoadTables read it, and recent_ must exist
// before LoadRecentList.
bool frmSQL::Open(const std::shared_ptr<ado::Connection>& conn, frmMain* pForm) {
  initializing_ = true;
  ReplaceConnection(conn, false);
  parentForm_ = pForm;
  connectionKind_ = 0;
  recent_ = std::make_unique<clsMRU>();
  recent_->KeepEveryEntry = true;
  recent_->Init(QStringLiteral("SQLMRU"));
  LoadRecentList();
  LoadDataSources();
  LoadLists();
  LoadTables();
  if (lstTables->count() > 0) {
    lstTables->setCurrentRow(0);
    // LoadTables has normally made row 0 current with signals blocked, so setting it again emits
    // nothing. The fields are therefore loaded explicitly.
    LoadFields(lstTables->item(0)->text());
  }
  initializing_ = false;
  return true;
}

// Installs a connection and records whether this window must close it. Passing the connection
// already held does not close it, and a null connection is never marked as owned.
void frmSQL::ReplaceConnection(const std::shared_ptr<ado::Connection>& conn, bool own) {
  // Only a connection this window opened is closed here; the main window's stays open.
  if (conn_ && ownConn_ && conn_ != conn) svCloseDB(conn_);
  conn_ = conn;
  ownConn_ = own && conn;
}

// Keeps lstDS1 in step with the combo box, one key per row, with an empty key for the two
// headings. Blank names are skipped but still counted: sources "A", "" and "B" give rows 1 and 2
// the keys DSN=1 and DSN=3. Any row added to one list needs its partner in the other, because
// cmdOpenDataSource_Click uses one index for both.
void frmSQL::LoadDataSources() {
  lstDS->clear();
  lstDS1.clear();
  const OdbcSourceNames names = ListOdbcSourceNames();
  lstDS->addItem(Msg(-1, "Data Sources"));
  lstDS1 << QString();
  for (int i = 0; i < names.dataSources.size(); ++i) {
    if (names.dataSources[i].isEmpty()) continue;
    lstDS->addItem(QStringLiteral("  ") + names.dataSources[i]);
    lstDS1 << QStringLiteral("DSN=%1").arg(i + 1);
  }
  lstDS->addItem(Msg(-1, "Data Drivers"));
  lstDS1 << QString();
  for (int i = 0; i < names.drivers.size(); ++i) {
    if (names.drivers[i].isEmpty()) continue;
    lstDS->addItem(QStringLiteral("  ") + names.drivers[i]);
    lstDS1 << QStringLiteral("DRV=%1").arg(i + 1);
  }
  lstDS->setCurrentIndex(0);
}

// The function list depends on the database type of the current connection; without a connection
// or its interface an empty type is passed.
void frmSQL::LoadLists() {
  lstSQLCommands->clear();
  lstSQLCommands->addItems(SqlCommandList(AppDataFile));
  const std::shared_ptr<clsDBInterface> dbi = conn_ ? clsDBIConnections::o(conn_) : nullptr;
  lstFunctions->clear();
  lstFunctions->addItems(ExplorerFunctionList(AppDataFile, dbi ? dbi->dbType : QString()));
  if (lstSQLCommands->count() > 0) lstSQLCommands->setCurrentRow(0);
  if (lstFunctions->count() > 0) lstFunctions->setCurrentRow(0);
}

// Refills the table list and keeps the selection by position, not by name. Signals are blocked, so
// the field list does not follow; callers that need it call LoadFields themselves. A missing
// connection or a failed catalog read leaves the list empty.
void frmSQL::LoadTables() {
  const int remembered = lstTables->currentRow();
  const QSignalBlocker block(lstTables);
  lstTables->clear();
  if (!conn_) return;
  std::vector<ado::CatalogTable> tables;
  if (!conn_->Tables(tables).ok()) return;
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn_);
  // Without an interface every catalog entry is listed. With one, its filter picks the tables, and
  // a second pass over the same entries appends views if the interface takes views from there.
  for (const ado::CatalogTable& t : tables)
    if (!dbi || dbi->FilterTableType(&t)) lstTables->addItem(t.name);
  if (dbi && dbi->bGetViewsFromTables())
    for (const ado::CatalogTable& t : tables)
      if (dbi->FilterViewType(&t)) lstTables->addItem(t.name);
  // If the remembered row is now past the end, no row is selected. With row 5 remembered and five
  // entries left, 5 < 5 fails, which is why the button handlers test currentItem first.
  const int row = remembered < 0 ? 0 : remembered;
  if (row < lstTables->count()) lstTables->setCurrentRow(row);
}

// Row 0 is always the table's name with ".*", even when the columns cannot be read.
// FieldDoubleClick relies on this and starts its field loop at row 1.
void frmSQL::LoadFields(const QString& table) {
  lstFields->clear();
  lstFields->addItem(table + QStringLiteral(".*"));
  if (conn_) {
    ado::CatalogTable t;
    if (conn_->Table(table, t).ok())
      for (const ado::FieldInfo& f : t.columns) lstFields->addItem(f.name);
  }
  lstFields->setCurrentRow(0);
}

// Describes the selection by its start and length, so it is the same whether the user dragged
// forwards or backwards. Without a selection the length is 0 and the start is the caret.
ExprEdit frmSQL::EditState() const {
  const QTextCursor c = txtSQL->textCursor();
  return ExprEdit{txtSQL->toPlainText(), c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

void frmSQL::SetEditState(const ExprEdit& e) {
  // Setting the text drops the cursor position and the undo history, so it is skipped when only
  // the selection changed. The cursor is placed afterwards for the same reason.
  if (txtSQL->toPlainText() != e.text) txtSQL->setPlainText(e.text);
  QTextCursor c = txtSQL->textCursor();
  c.setPosition(e.selStart);
  // KeepAnchor leaves the anchor at the start while the caret moves to the end. With start 4 and
  // length 3 the caret ends at 7 and characters 4 to 6 are selected.
  if (e.selLength > 0) c.setPosition(e.selStart + e.selLength, QTextCursor::KeepAnchor);
  txtSQL->setTextCursor(c);
}

// The single route by which lists and buttons change the editor. The focus returns to the editor
// afterwards, because a double click in a list has taken it away.
void frmSQL::InsertText(const QString& text, bool bCommaRule) {
  ExprEdit e = EditState();
  InsertExplorerText(e, text, bCommaRule, wordPosition_);
  SetEditState(e);
  txtSQL->setFocus();
}

// A plain field is passed on as its bracketed name and a comma, with the comma rule off because
// the comma is already there. The row with the star expands to the columns instead: for rows
// "T.*", "Id" and "Name" it inserts "[Id]," and then "[Name],". Each insertion starts from the
// caret the previous one left.
void frmSQL::FieldDoubleClick(int row) {
  if (row < 0 || row >= lstFields->count()) return;
  const QString entry = lstFields->item(row)->text();
  if (!entry.contains(QLatin1Char('*'))) {
    InsertText(QLatin1Char('[') + entry + QStringLiteral("],"), false);
    return;
  }
  for (int i = 1; i < lstFields->count(); ++i) InsertText(QLatin1Char('[') + lstFields->item(i)->text() + QStringLiteral("],"), false);
}

bool frmSQL::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtSQL->viewport()) {
    if (event->type() == QEvent::MouseButtonRelease) {
      // Stored counting from 1: a caret after four characters has position 4 and is kept as 5. The
      // first click's release comes before the double click event, so the position is fresh when
      // the word is selected below.
      wordPosition_ = txtSQL->textCursor().position() + 1;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      ExprEdit e = EditState();
      SelectWordAt(e, wordPosition_);
      SetEditState(e);
      // Stops the editor from handling the double click too, which would replace this selection
      // with its own idea of a word.
      return true;
    }
  }
  return DialogForm::eventFilter(watched, event);
}

// Runs the statements in the order they stand in the editor. An ordinary error does not end the
// loop, so later statements still run; only the two cancel outcomes do.
void frmSQL::cmdExecSQL_Click() {
  // The editor keeps what the user typed: wildcards are rewritten in what is sent only.
  const QStringList statements = ExplorerStatements(txtSQL->toPlainText());
  if (statements.isEmpty()) {
    QApplication::beep();
    return;
  }
  // The editor's text as run goes to the recent list, whole, once for all its statements.
  AddRecentStatement(txtSQL->toPlainText());
  for (const QString& s : statements) {
    ExecStatement(s);
    // A Cancel stops the statements after the one it stopped too, and after one whose cancel the
    // server has not confirmed.
    if (LastErrorNumber == ado::err::kCancelled || LastErrorCancelUnconfirmed()) break;
  }
}

// Runs one statement and reports its outcome in the result label. The error globals are cleared
// first and read afterwards, so a zero number after the run counts as success.
void frmSQL::ExecStatement(const QString& sql) {
  const std::shared_ptr<clsDBInterface> dbi = conn_ ? clsDBIConnections::o(conn_) : nullptr;
  const QString statement = ExplorerStatementFor(sql, dbi ? dbi->dbType : QString());
  // Each statement reports its own outcome, never an older failure.
  LastErrorNumber = 0;
  LastErrorText.clear();
  chkRS->setChecked(StatementReturnsRows(conn_, statement));
  // Override cursors stack, so each one set needs one restore. An early return added between here
  // and the restore below would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (chkRS->isChecked()) {
    auto window = std::make_unique<frmBrowseTable>();
    // A window that fails to initialize or open is freed at the end of this block, and the status
    // text then comes from the error globals.
    if (window->Initialize(conn_, parentForm_.data(), QString(), connectionKind_) &&
        window->OpenTableEX(QString(), statement, QString(), QString(), false)) {
      ++resultWindows_;
      if (showResult) showResult(window.release());
    }
  } else {
    svExecSQL(conn_, statement, false);
  }
  // Both flags are taken before the refreshes below, which make database calls of their own, so
  // the closing notice is chosen by this statement's outcome.
  const bool cancelled = LastErrorNumber == ado::err::kCancelled;
  // A statement whose cancel the server has not confirmed may still complete there: said in the
  // provider's words alone, never as a cancel.
  const bool unconfirmed = LastErrorCancelUnconfirmed();
  const QString cancelText = GetMessageText(544, QStringLiteral("Operation Cancelled"));
  lblSQL->setText(LastErrorNumber == 0 ? QStringLiteral("Status = 0")
                  : cancelled          ? QStringLiteral("Status = ") + QString::number(LastErrorNumber) + QLatin1Char(' ') + cancelText
                  : unconfirmed        ? QStringLiteral("Status = ") + QString::number(LastErrorNumber) + QLatin1Char(' ') + LastErrorMessage()
                                       : QStringLiteral("Status = ") + QString::number(LastErrorNumber) + QLatin1Char(' ') + LastErrorText);
  // Any statement may have created or dropped tables, so the list is reread after each one, failed
  // ones included. The main window's list is refreshed only while connectionKind_ is 0, the value
  // Open sets for the connection it was given.
  LoadTables();
  if (parentForm_ && connectionKind_ == 0) parentForm_->LoadListView(CurrentFolderName);
  QApplication::restoreOverrideCursor();
  // The status window a long statement showed goes, and the user hears of the cancel once: a
  // result window that could not open for it has told it already.
  if (cancelled) HideStatus(cancelText, !chkRS->isChecked());
  else if (unconfirmed) HideStatus(LastErrorMessage(), true);
}

// Runs through ExecStatement directly, so the result label is updated but the statement does not
// enter the recent list or the editor.
void frmSQL::cmdOpenTable_Click() {
  if (!lstTables->currentItem()) return;
  ExecStatement(QStringLiteral("Select * From ") + lstTables->currentItem()->text());
}

void frmSQL::cmdOpen_Click() {
  const QString file = chooseFile ? chooseFile(false, lastSqlFile_) : QString();
  if (file.isEmpty()) return;
  if (!IsTextFile(file)) {
    ShowMessage(Msg(735, "File is not in text format"), vbCritical);
    return;
  }
  // A length of 32767 is still accepted and 32768 is refused. Both checks come before the file is
  // read and before its name is remembered, so a refused file changes nothing.
  if (FileLength(file) > 32767) {
    ShowMessage(Msg(734, "File is too large"), vbCritical);
    return;
  }
  lastSqlFile_ = file;
  QString text = ReadTextFile(file, QString(), false);
  // The editor works with bare line feeds; cmdSave_Click turns them back into CR LF when writing.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  txtSQL->setPlainText(text);
}

void frmSQL::cmdSave_Click() {
  if (txtSQL->toPlainText().trimmed().isEmpty()) {
    ShowMessage(Msg(736, "No SQL Command(s) entered"));
    return;
  }
  const QString file = chooseFile ? chooseFile(true, lastSqlFile_) : QString();
  if (file.isEmpty()) return;
  QString text = txtSQL->toPlainText();
  // The editor's text separates lines with a single line feed, so each becomes one CR LF pair
  // without doubling.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  if (!WriteTextFileSafely(file, text)) ShowMessage(GetMessageText(981, QStringLiteral("Error writing ")) + file, vbCritical);
}

// Builds a connection string from the chosen row. A source row "  Sales" gives "DSN=Sales". A
// driver row "  X" with the answer "DATABASE=d" gives "DRIVER={X};DATABASE=d". On a heading row
// the driver is empty and the answer is the whole string. Only the prefix of the key is examined;
// the name comes from the row's trimmed text.
void frmSQL::cmdOpenDataSource_Click() {
  const int i = lstDS->currentIndex();
  if (i < 0 || i >= lstDS1.size()) return;
  const QString key = lstDS1[i];
  const QString entry = lstDS->itemText(i);
  QString connStr;
  if (key.startsWith(QLatin1String("DSN="))) {
    connStr = QStringLiteral("DSN=") + entry.trimmed();
  } else {
    const QString driver = key.isEmpty() ? QString() : entry.trimmed();
    // Without the driver manager's completion dialogs the rest of the string is asked here.
    const QString rest = askConnectionString ? askConnectionString(driver) : QString();
    // On a heading row an empty answer leaves nothing to connect with, so the current connection
    // stays as it is.
    if (rest.isEmpty() && driver.isEmpty()) return;
    connStr = (driver.isEmpty() ? QString() : QStringLiteral("DRIVER={") + driver + QStringLiteral("};")) + rest;
  }
  connectionKind_ = 1;
  const std::shared_ptr<ado::Connection> opened = svOpenDB(QString(), connStr, QString(), QString());
  if (!opened) {
    ShowMessage(QStringLiteral("Error opening ") + entry + QStringLiteral("\n\n") + LastErrorText, vbCritical);
  } else {
    // Marked as owned, so it is closed when another connection replaces it or this window closes.
    // A connection owned before is closed by this call; after a failed opening the old one stays
    // in use.
    ReplaceConnection(opened, true);
  }
  LoadTables();
  if (lstTables->count() > 0) {
    lstTables->setCurrentRow(0);
    LoadFields(lstTables->item(0)->text());
  } else {
    lstFields->clear();
  }
}

// Releases the connection and the recent list when the window closes, without waiting for its
// destruction. Open creates both anew if the window is used again.
void frmSQL::closeEvent(QCloseEvent* e) {
  ReplaceConnection(nullptr, false);
  recent_.reset();  // writes the recent list back
  e->accept();
}

// Must run before the window is requested by its name. Each request gets a new instance, which
// still needs Initialize.
void RegisterSqlExplorerForm() {
  RegisterFormFactory(QStringLiteral("frmSQL"), [] { return std::make_unique<frmSQL>(); });
}

}  // namespace tl
